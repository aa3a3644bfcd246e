// An Env for tests that makes exactly one file operation fail: the k-th
// open, read, write, length (of an open file or by FileSize), truncate,
// sync, remove or close counted from the start. Every other call goes to
// the wrapped Env unchanged.
//
// Or it plays a crash (kill -9, a power loss) at the k-th write, truncate
// or remove: that one is torn (half of a write reaches the file) and from
// then on every file operation fails and changes nothing, as if the
// program had died there. A fresh run on the wrapped Env then finds the
// files as the crash left them.
#ifndef PLATFORM_FAULT_INJECTION_ENV_H_
#define PLATFORM_FAULT_INJECTION_ENV_H_

#include <functional>
#include <memory>
#include <string>

#include "platform/env.h"

namespace platform {

enum class Fault {
  kMissing,       // open: no such file
  kAccessDenied,  // open: permission denied
  kIoError,       // read, write, length, truncate or close: EIO
  kDiskFull,      // write: the first half is written, then ENOSPC
  kShortRead,     // read: half of what was asked, no error
};

class FaultInjectionEnv : public EnvWrapper {
 public:
  explicit FaultInjectionEnv(Env* target) : EnvWrapper(target) {}

  // Makes operation number k (1-based) fail with `fault` where the fault
  // fits the operation (an open gets kMissing or kAccessDenied, anything
  // else EIO, a write kDiskFull, a read kShortRead); 0 injects nothing.
  void FailOperation(int k, Fault fault) {
    fail_at_ = k;
    fault_ = fault;
    count_ = 0;
    injected_ = false;
  }
  // Crashes at write number k (1-based; writes, truncates and removes
  // counted); 0 crashes nowhere.
  void CrashAtWrite(int k) {
    crash_at_ = k;
    writes_ = 0;
    crashed_ = false;
  }
  int operations() const { return count_; }
  int writes() const { return writes_; }
  bool crashed() const { return crashed_; }
  bool injected() const { return injected_; }
  // Called with the path and operation name of every counted operation.
  std::function<void(const std::string& path, const char* op)> observer;

  Status OpenRandomAccess(const std::string& path, AccessMode mode,
                          std::unique_ptr<RandomAccessFile>* file) override;
  Status CreateWritable(const std::string& path,
                        std::unique_ptr<WritableFile>* file) override;
  Status OpenAppendable(const std::string& path,
                        std::unique_ptr<WritableFile>* file) override;
  Status ReadWholeFile(const std::string& path, std::string* contents) override;
  Status OpenPrinter(const std::string& device,
                     std::unique_ptr<WritableFile>* printer) override;
  Status FileSize(const std::string& path, uint64_t* size) override;
  Status RemoveFile(const std::string& path) override;
  Status SyncDirectoryOf(const std::string& path) override;
  Status IdentifyFile(const std::string& path, FileIdentity* id) override;
  Status CreateExclusive(const std::string& path, const std::string& mode_of,
                         std::unique_ptr<WritableFile>* file) override;
  // Counted as a remove.
  Status RenameFile(const std::string& from, const std::string& to) override;

  // For the wrapped files: true when this operation is the one to fail (or
  // the program has crashed). A write, truncate or remove ("write",
  // "truncate", "remove") may be the crash.
  bool Tick(const std::string& path, const char* op);
  Fault fault() const { return crashed_ ? Fault::kDiskFull : fault_; }

 private:
  Status OpenFault(const std::string& path);

  int fail_at_ = 0;
  int crash_at_ = 0;
  int writes_ = 0;
  bool crashed_ = false;
  int count_ = 0;
  bool injected_ = false;
  Fault fault_ = Fault::kIoError;
};

}  // namespace platform

#endif  // PLATFORM_FAULT_INJECTION_ENV_H_
