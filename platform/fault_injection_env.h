// An Env for tests that makes exactly one file operation fail: the k-th
// open, read, write, length (of an open file or by FileSize), truncate or
// close counted from the start. Every other call goes to the wrapped Env
// unchanged.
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

class FaultInjectionEnv : public Env {
 public:
  explicit FaultInjectionEnv(Env* target) : target_(target) {}

  // Makes operation number k (1-based) fail with `fault` where the fault
  // fits the operation (an open gets kMissing or kAccessDenied, anything
  // else EIO, a write kDiskFull, a read kShortRead); 0 injects nothing.
  void FailOperation(int k, Fault fault) {
    fail_at_ = k;
    fault_ = fault;
    count_ = 0;
    injected_ = false;
  }
  int operations() const { return count_; }
  bool injected() const { return injected_; }
  // Called with the path and operation name of every counted operation.
  std::function<void(const std::string& path, const char* op)> observer;

  bool ParentDirectoryExists(const std::string& path) override {
    return target_->ParentDirectoryExists(path);
  }
  bool FileExists(const std::string& path) override {
    return target_->FileExists(path);
  }
  Status OpenRandomAccess(const std::string& path, AccessMode mode,
                          std::unique_ptr<RandomAccessFile>* file) override;
  Status CreateWritable(const std::string& path,
                        std::unique_ptr<WritableFile>* file) override;
  Status OpenAppendable(const std::string& path,
                        std::unique_ptr<WritableFile>* file) override;
  Status ReadWholeFile(const std::string& path, std::string* contents) override;
  Status OpenPrinter(const std::string& device,
                     std::unique_ptr<WritableFile>* printer) override;
  LocalTime Now() override { return target_->Now(); }
  Status FileSize(const std::string& path, uint64_t* size) override;

  // For the wrapped files: true when this operation is the one to fail.
  bool Tick(const std::string& path, const char* op);
  Fault fault() const { return fault_; }

 private:
  Status OpenFault(const std::string& path);

  Env* target_;
  int fail_at_ = 0;
  int count_ = 0;
  bool injected_ = false;
  Fault fault_ = Fault::kIoError;
};

}  // namespace platform

#endif  // PLATFORM_FAULT_INJECTION_ENV_H_
