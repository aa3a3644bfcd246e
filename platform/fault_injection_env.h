// SPDX-License-Identifier: MIT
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
//
// Or it plays a power loss at the k-th point where a disk may lose what
// was not made durable (every write, truncate, remove and sync, file or
// directory): from there the program is dead as after a crash, and
// StateAfterPowerLoss tells what the disk may hold then. Writes not yet
// synced may be dropped, kept, torn at the last one, or kept for some
// files and not others, in any order; a file created or removed counts
// only once its directory was synced.
#ifndef PLATFORM_FAULT_INJECTION_ENV_H_
#define PLATFORM_FAULT_INJECTION_ENV_H_

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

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
  // Loses the power at point k (1-based); 0 nowhere. Files are followed
  // from the call on; what they held before it counts as durable.
  void PowerLossAt(int k) {
    power_loss_at_ = k;
    points_ = 0;
    tracked_.clear();
    sequence_ = 0;
  }
  int points() const { return points_; }

  // What may survive the loss.
  enum class Survival {
    kDropAll,   // only what was synced
    kKeepAll,   // everything, as if the disk had written it all
    kTearLast,  // everything, the last write torn at a sector's bound
    kSome,      // per file a part of its unsynced writes, in order, the
                // last kept one perhaps torn; created or removed or not
    kPieces,    // per file, each piece (512 bytes or 4 KB, aligned) of
                // what its unsynced writes changed on its own: new, old,
                // or zeroes where the file grew; its length old or new;
                // created or not (the disk reorders and tears writes)
  };
  // The pieces kPieces tears at, a disk's sector and a page.
  static constexpr uint64_t kSectorBytes = 512;
  static constexpr uint64_t kPageBytes = 4096;
  // For every file touched, its bytes after the loss (none: not there).
  // `seed` picks the parts for kSome.
  std::map<std::string, std::optional<std::string>> StateAfterPowerLoss(
      Survival survival, uint32_t seed = 0) const;

  // For the wrapped files, in power-loss mode.
  void Written(const std::string& path, uint64_t offset, std::string data);
  void Appended(const std::string& path, std::string data);
  void Truncated(const std::string& path, uint64_t size);
  void Synced(const std::string& path);

  int operations() const { return count_; }
  int writes() const { return writes_; }
  bool crashed() const { return crashed_; }
  bool injected() const { return injected_; }
  // Called with the path and operation name of every counted operation.
  std::function<void(const std::string& path, const char* op)> observer;
  // Makes every operation it answers true for fail, as FailOperation's
  // `fault` says (for faults that come in more than one operation).
  std::function<bool(const std::string& path, const char* op)> fail_when;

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
  // Counted as an open; its writes count as writes, but a crash or a
  // power loss leaves nothing of it.
  Status CreateTemporary(const std::string& beside,
                         std::unique_ptr<RandomAccessFile>* file) override;
  // Counted as a remove.
  Status RenameFile(const std::string& from, const std::string& to) override;

  // For the wrapped files: true when this operation is the one to fail (or
  // the program has crashed). A write, truncate or remove ("write",
  // "truncate", "remove") may be the crash.
  bool Tick(const std::string& path, const char* op);
  Fault fault() const { return crashed_ ? Fault::kDiskFull : fault_; }

 private:
  Status OpenFault(const std::string& path);

  // A file followed in power-loss mode: its durable bytes and the
  // writes since, each numbered in the order they were made.
  struct Op {
    enum Kind { kWrite, kAppend, kTruncate } kind;
    uint64_t offset = 0;  // or the size cut to
    std::string data;
    uint64_t sequence = 0;
  };
  struct Tracked {
    std::string path;
    bool named = false;  // its directory entry is durable
    std::string synced;  // the bytes as of its last sync
    std::vector<Op> pending;
    bool exists_now = false;
  };
  Tracked* Track(const std::string& path);
  static std::string Replay(std::string bytes, const std::vector<Op>& ops,
                            size_t count, bool tear_last);
  static std::string Directory(const std::string& key);

  int power_loss_at_ = 0;
  int points_ = 0;
  uint64_t sequence_ = 0;
  std::map<std::string, Tracked> tracked_;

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
