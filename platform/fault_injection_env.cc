// SPDX-License-Identifier: MIT
#include "platform/fault_injection_env.h"

#include <algorithm>
#include <cctype>
#include <cerrno>

namespace platform {

namespace {

// A write that is the one to fail: a full disk takes the first half of the
// data, anything else nothing. `write` writes to the wrapped file.
template <typename Write>
Status FailedWrite(const std::string& path, const std::string& data,
                   Write write, bool torn) {
  // Half is rounded down: of 5 bytes, 2 reach the file before the error is returned.
  if (torn) {
    write(data.substr(0, data.size() / 2));
    return Status::IOError("cannot write", path, ENOSPC);
  }
  return Status::IOError("cannot write", path, EIO);
}

// How much of `n` bytes written at file offset `at` a tear keeps: up to the
// last sector's bound they reach, since a disk writes a sector whole or
// not at all.
size_t KeptOfTornWrite(uint64_t at, size_t n) {
  constexpr uint64_t kSector = FaultInjectionEnv::kSectorBytes;
  const uint64_t end = (at + n) / kSector * kSector;
  return end > at ? static_cast<size_t>(end - at) : 0;
}

// The wrapped file is closed either way, so no descriptor leaks.
Status FaultyClose(FaultInjectionEnv* env, const std::string& path,
                   Status closed) {
  // The caller's argument has closed the wrapped file before Tick runs. When the fault fires, the
  // status of that real close is dropped.
  if (!env->Tick(path, "close")) return closed;
  return Status::IOError("cannot close", path, EIO);
}

// A sync of either kind of file: on the way through, the fault Env notes it
// (what a power loss keeps).
template <typename File>
Status FaultySync(FaultInjectionEnv* env, const std::string& path,
                  File* target) {
  // Synced comes after the real sync has succeeded; noting it earlier would make bytes durable
  // that a failed sync never secured.
  if (!env->Tick(path, "sync")) {
    RETURN_IF_ERROR(target->Sync());
    env->Synced(path);
    return Status::OK();
  }
  return Status::IOError("cannot sync", path, EIO);
}

class FaultyRandomAccessFile : public RandomAccessFile {
 public:
  // An unnamed file (`tracked` false) is gone after a crash or a power
  // loss: its writes are not followed.
  FaultyRandomAccessFile(FaultInjectionEnv* env, std::string path,
                         std::unique_ptr<RandomAccessFile> target,
                         bool tracked = true)
      : env_(env),
        path_(std::move(path)),
        target_(std::move(target)),
        tracked_(tracked) {}

  Status ReadAt(uint64_t offset, size_t n, std::string* result) override {
    if (!env_->Tick(path_, "read")) return target_->ReadAt(offset, n, result);
    if (env_->fault() == Fault::kShortRead) {
      return target_->ReadAt(offset, n / 2, result);
    }
    return Status::IOError("cannot read", path_, EIO);
  }
  Status WriteAt(uint64_t offset, const std::string& data) override {
    const bool was_crashed = env_->crashed();
    if (!env_->Tick(path_, "write")) {
      RETURN_IF_ERROR(target_->WriteAt(offset, data));
      if (tracked_) env_->Written(path_, offset, data);
      return Status::OK();
    }
    // Torn where a disk tears it: at a sector's bound in the file, never
    // inside one (a write within one sector is there whole or not at all).
    return FailedWrite(
        path_, data,
        [&](const std::string& part) {
          const size_t kept = KeptOfTornWrite(offset, part.size());
          // the fault says
          if (kept > 0)
            target_->WriteAt(offset, part.substr(0, kept)).IgnoreError();
        },
        !was_crashed && env_->fault() == Fault::kDiskFull);
  }
  Status Size(uint64_t* size) override {
    if (!env_->Tick(path_, "size")) return target_->Size(size);
    return Status::IOError("cannot read the length of", path_, EIO);
  }
  Status Truncate(uint64_t size) override {
    if (!env_->Tick(path_, "truncate")) {
      RETURN_IF_ERROR(target_->Truncate(size));
      if (tracked_) env_->Truncated(path_, size);
      return Status::OK();
    }
    return Status::IOError("cannot truncate", path_, EIO);
  }
  Status Sync() override {
    if (!tracked_) {
      if (env_->Tick(path_, "sync")) {
        return Status::IOError("cannot sync", path_, EIO);
      }
      return target_->Sync();
    }
    return FaultySync(env_, path_, target_.get());
  }
  Status Close() override { return FaultyClose(env_, path_, target_->Close()); }

 private:
  FaultInjectionEnv* env_;
  std::string path_;
  std::unique_ptr<RandomAccessFile> target_;
  bool tracked_;
};

class FaultyWritableFile : public WritableFile {
 public:
  FaultyWritableFile(FaultInjectionEnv* env, std::string path,
                     std::unique_ptr<WritableFile> target)
      : env_(env), path_(std::move(path)), target_(std::move(target)) {}

  Status Append(const std::string& data) override {
    const bool was_crashed = env_->crashed();
    if (!env_->Tick(path_, "write")) {
      RETURN_IF_ERROR(target_->Append(data));
      env_->Appended(path_, data);
      return Status::OK();
    }
    // Torn at a sector's bound in the file, as a disk tears it.
    return FailedWrite(
        path_, data,
        [&](const std::string& part) {
          uint64_t at = 0;
          env_->target()->FileSize(path_, &at).IgnoreError();
          const size_t kept = KeptOfTornWrite(at, part.size());
          // the fault says
          if (kept > 0) target_->Append(part.substr(0, kept)).IgnoreError();
        },
        !was_crashed && env_->fault() == Fault::kDiskFull);
  }
  Status Sync() override { return FaultySync(env_, path_, target_.get()); }
  Status Close() override { return FaultyClose(env_, path_, target_->Close()); }

 private:
  FaultInjectionEnv* env_;
  std::string path_;
  std::unique_ptr<WritableFile> target_;
};

}  // namespace

bool FaultInjectionEnv::Tick(const std::string& path, const char* op) {
  if (crashed_) return true;
  ++count_;
  if (observer) observer(path, op);
  const std::string name = op;
  if (name == "write" || name == "truncate" || name == "remove" ||
      name == "sync") {
    if (++points_ == power_loss_at_) {
      crashed_ = true;
      injected_ = true;
      return true;
    }
  }
  if (name == "write" || name == "truncate" || name == "remove") {
    if (++writes_ == crash_at_) {
      crashed_ = true;
      injected_ = true;
      return true;
    }
  }
  if (fail_when && fail_when(path, op)) {
    injected_ = true;
    return true;
  }
  if (fail_at_ == 0 || count_ != fail_at_) return false;
  injected_ = true;
  return true;
}

Status FaultInjectionEnv::OpenFault(const std::string& path) {
  // Whatever the fault, an open that fails looks like a missing file unless access is to be
  // denied; this holds after a crash too.
  return Status::IOError("cannot open", path,
                         fault_ == Fault::kAccessDenied ? EACCES : ENOENT);
}

Status FaultInjectionEnv::OpenRandomAccess(
    const std::string& path, AccessMode mode,
    std::unique_ptr<RandomAccessFile>* file) {
  if (Tick(path, "open")) return OpenFault(path);
  // Followed from before its first write.
  if (mode == AccessMode::kReadWrite) Track(path);
  std::unique_ptr<RandomAccessFile> target;
  // The local variable hides the method of the same name, hence `this->`.
  RETURN_IF_ERROR(this->target()->OpenRandomAccess(path, mode, &target));
  file->reset(new FaultyRandomAccessFile(this, path, std::move(target)));
  return Status::OK();
}

Status FaultInjectionEnv::CreateWritable(const std::string& path,
                                         std::unique_ptr<WritableFile>* file) {
  if (Tick(path, "open")) return OpenFault(path);
  std::unique_ptr<WritableFile> target;
  // Must come before the target empties the file: Track reads the old bytes, which a power loss
  // can bring back as long as the new ones are not synced.
  Track(path);
  RETURN_IF_ERROR(this->target()->CreateWritable(path, &target));
  // Queues the emptying as a pending operation and marks the file as existing. Without it a replay
  // would write the new data over the old bytes.
  Truncated(path, 0);
  file->reset(new FaultyWritableFile(this, path, std::move(target)));
  return Status::OK();
}

Status FaultInjectionEnv::CreateExclusive(const std::string& path,
                                          const std::string& mode_of,
                                          std::unique_ptr<WritableFile>* file) {
  if (Tick(path, "open")) return OpenFault(path);
  std::unique_ptr<WritableFile> target;
  // When no file of the name exists, the record starts without a durable name, so the new file can
  // vanish until its directory is synced.
  Track(path);
  RETURN_IF_ERROR(this->target()->CreateExclusive(path, mode_of, &target));
  Truncated(path, 0);
  file->reset(new FaultyWritableFile(this, path, std::move(target)));
  return Status::OK();
}

Status FaultInjectionEnv::CreateTemporary(
    const std::string& beside, std::unique_ptr<RandomAccessFile>* file) {
  // A label for the observer and for error messages, not a path to open. The file is passed on as
  // untracked.
  const std::string path = "(unnamed beside " + beside + ")";
  if (Tick(path, "open")) return OpenFault(path);
  std::unique_ptr<RandomAccessFile> target;
  RETURN_IF_ERROR(this->target()->CreateTemporary(beside, &target));
  file->reset(new FaultyRandomAccessFile(this, path, std::move(target), false));
  return Status::OK();
}

Status FaultInjectionEnv::IdentifyFile(const std::string& path,
                                       FileIdentity* id) {
  // Looking up an identity counts as a "size" operation, so fail_at_ can hit it but a crash or
  // power loss cannot start here.
  if (Tick(path, "size")) {
    return Status::IOError("cannot look up", path, EIO);
  }
  return target()->IdentifyFile(path, id);
}

Status FaultInjectionEnv::RenameFile(const std::string& from,
                                     const std::string& to) {
  // Counts as a "remove", which makes a rename a place where a crash or power loss can strike.
  if (Tick(from, "remove")) {
    return Status::IOError("cannot rename " + from + " to", to, EIO);
  }
  return target()->RenameFile(from, to);
}

Status FaultInjectionEnv::OpenAppendable(const std::string& path,
                                         std::unique_ptr<WritableFile>* file) {
  if (Tick(path, "open")) return OpenFault(path);
  std::unique_ptr<WritableFile> target;
  Track(path);
  RETURN_IF_ERROR(this->target()->OpenAppendable(path, &target));
  // Opening may have created the file without a write, so there is no operation to queue, only the
  // mark. The record is null when no power loss is planned.
  if (Tracked* t = Track(path)) t->exists_now = true;
  file->reset(new FaultyWritableFile(this, path, std::move(target)));
  return Status::OK();
}

Status FaultInjectionEnv::ReadWholeFile(const std::string& path,
                                        std::string* contents) {
  if (Tick(path, "open")) return OpenFault(path);
  // One call counts as two operations, an open and a read, so a test can fail either of them.
  if (Tick(path, "read")) {
    if (fault_ == Fault::kShortRead) {
      RETURN_IF_ERROR(target()->ReadWholeFile(path, contents));
      // The short read reports OK with the first half, rounded down: 7 bytes become 3.
      contents->resize(contents->size() / 2);
      return Status::OK();
    }
    return Status::IOError("cannot read", path, EIO);
  }
  return target()->ReadWholeFile(path, contents);
}

// A length taken from the directory fails like an open when the fault is
// one for opens, and with EIO otherwise.
Status FaultInjectionEnv::FileSize(const std::string& path, uint64_t* size) {
  if (Tick(path, "size")) {
    if (fault_ == Fault::kMissing || fault_ == Fault::kAccessDenied) {
      return OpenFault(path);
    }
    return Status::IOError("cannot read the length of", path, EIO);
  }
  return target()->FileSize(path, size);
}

Status FaultInjectionEnv::OpenPrinter(const std::string& device,
                                      std::unique_ptr<WritableFile>* printer) {
  if (Tick(device, "open")) return OpenFault(device);
  std::unique_ptr<WritableFile> target;
  RETURN_IF_ERROR(this->target()->OpenPrinter(device, &target));
  printer->reset(new FaultyWritableFile(this, device, std::move(target)));
  return Status::OK();
}

Status FaultInjectionEnv::RemoveFile(const std::string& path) {
  if (Tick(path, "remove")) return Status::IOError("cannot remove", path, EIO);
  // Taken before the removal, while the contents can still be read. The durable name stays set, so
  // a power loss can bring the file back until its directory is synced.
  Tracked* t = Track(path);
  RETURN_IF_ERROR(target()->RemoveFile(path));
  if (t) t->exists_now = false;
  return Status::OK();
}

Status FaultInjectionEnv::SyncDirectoryOf(const std::string& path) {
  if (Tick(path, "sync")) {
    return Status::IOError("cannot sync the directory of", path, EIO);
  }
  RETURN_IF_ERROR(target()->SyncDirectoryOf(path));
  // No records are kept unless a power loss is planned.
  if (power_loss_at_ == 0) return Status::OK();
  // The entries of the directory are durable now: a file created there
  // stays (with what was synced of it), one removed stays gone.
  const std::string dir = Directory(path);
  // Only files directly in the directory are settled: syncing for "A/X" covers "A/Y" but not
  // "A/B/Z".
  for (auto& [key, t] : tracked_) {
    if (Directory(key) != dir) continue;
    t.named = t.exists_now;
    // A file gone for good drops its old bytes, so that one made later under the same name does
    // not start from them.
    if (!t.exists_now) {
      t.synced.clear();
      t.pending.clear();
    }
  }
  return Status::OK();
}

// Folds case and slashes as Track does for its keys, so paths and keys can be compared. "a/b.txt"
// gives "A", a bare name gives an empty string.
std::string FaultInjectionEnv::Directory(const std::string& key) {
  std::string k;
  for (char c : key) {
    k += c == '\\'
             ? '/'
             : static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  }
  const size_t slash = k.rfind('/');
  return slash == std::string::npos ? "" : k.substr(0, slash);
}

// Finds the record of a file or starts one from what the target holds now. The first call must
// therefore come before the first change to the file. The pointer stays valid while other records
// are added, as map entries do not move.
FaultInjectionEnv::Tracked* FaultInjectionEnv::Track(const std::string& path) {
  // Callers must be ready for null, which spares runs without a power loss the reading and
  // copying.
  if (power_loss_at_ == 0) return nullptr;
  std::string key;
  for (char c : path) {
    key += c == '\\'
               ? '/'
               : static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  }
  auto it = tracked_.find(key);
  if (it != tracked_.end()) return &it->second;
  Tracked t;
  t.path = path;
  std::string bytes;
  // What is there at first sight counts as durable, both name and bytes. These calls go straight
  // to the target and not through Tick, so following a file does not shift the operation counts.
  if (target()->FileExists(path) &&
      target()->ReadWholeFile(path, &bytes).ok()) {
    t.synced = bytes;
    t.named = t.exists_now = true;
  }
  return &tracked_.emplace(key, std::move(t)).first->second;
}

void FaultInjectionEnv::Written(const std::string& path, uint64_t offset,
                                std::string data) {
  if (Tracked* t = Track(path)) {
    // The sequence number is shared by all files, so that the newest operation of them all can be
    // found later.
    t->pending.push_back({Op::kWrite, offset, std::move(data), ++sequence_});
  }
}

void FaultInjectionEnv::Appended(const std::string& path, std::string data) {
  if (Tracked* t = Track(path)) {
    t->pending.push_back({Op::kAppend, 0, std::move(data), ++sequence_});
  }
}

void FaultInjectionEnv::Truncated(const std::string& path, uint64_t size) {
  if (Tracked* t = Track(path)) {
    t->exists_now = true;
    // For a truncation the offset field carries the new size.
    t->pending.push_back({Op::kTruncate, size, "", ++sequence_});
  }
}

void FaultInjectionEnv::Synced(const std::string& path) {
  Tracked* t = Track(path);
  if (t == nullptr) return;
  // The bytes are on the disk; a new file's name is not, until its
  // directory is synced.
  t->synced = Replay(t->synced, t->pending, t->pending.size(), false);
  // These operations are now part of the synced bytes. Left in the list, they would be replayed a
  // second time, and an append would show up twice.
  t->pending.clear();
}

std::string FaultInjectionEnv::Replay(std::string bytes,
                                      const std::vector<Op>& ops, size_t count,
                                      bool tear_last) {
  for (size_t i = 0; i < count; ++i) {
    const Op& op = ops[i];
    std::string data = op.data;
    if (tear_last && i + 1 == count) {
      // Torn at a sector's bound in the file: half of it, as far as the
      // last whole sector of that half reaches.
      const uint64_t at = op.kind == Op::kAppend ? bytes.size() : op.offset;
      data.resize(KeptOfTornWrite(at, data.size() / 2));
    }
    switch (op.kind) {
      case Op::kWrite:
        if (bytes.size() < op.offset + data.size()) {
          bytes.resize(op.offset + data.size(), '\0');
        }
        bytes.replace(op.offset, data.size(), data);
        break;
      case Op::kAppend:
        bytes += data;
        break;
      case Op::kTruncate:
        if (!tear_last || i + 1 != count) bytes.resize(op.offset);
        break;
    }
  }
  return bytes;
}

std::map<std::string, std::optional<std::string>>
FaultInjectionEnv::StateAfterPowerLoss(Survival survival, uint32_t seed) const {
  std::map<std::string, std::optional<std::string>> state;
  uint64_t last = 0;
  for (const auto& [key, t] : tracked_) {
    if (!t.pending.empty()) last = std::max(last, t.pending.back().sequence);
  }
  uint32_t random = seed * 2654435761u + 12345u;
  const auto next = [&random](uint32_t n) {
    random = random * 1103515245u + 12345u;
    return n == 0 ? 0 : (random >> 8) % n;
  };
  for (const auto& [key, t] : tracked_) {
    bool exists = t.named;
    size_t kept = 0;
    bool tear = false;
    switch (survival) {
      case Survival::kDropAll:
        break;
      case Survival::kKeepAll:
      case Survival::kTearLast:
        exists = t.exists_now;
        kept = t.pending.size();
        tear = survival == Survival::kTearLast && kept > 0 &&
               t.pending.back().sequence == last;
        break;
      case Survival::kSome:
        exists = next(2) ? t.exists_now : t.named;
        kept = next(static_cast<uint32_t>(t.pending.size() + 1));
        tear = kept > 0 && next(2);
        break;
      case Survival::kPieces:
        exists = next(2) ? t.exists_now : t.named;
        break;
    }
    if (!exists) {
      state[t.path] = std::nullopt;
      continue;
    }
    if (survival != Survival::kPieces) {
      state[t.path] = Replay(t.synced, t.pending, kept, tear);
      continue;
    }
    // What the writes made of the file, and what the disk kept of it: each
    // piece on its own, as a disk that reorders its writes keeps them.
    const std::string& before = t.synced;
    const std::string after =
        Replay(t.synced, t.pending, t.pending.size(), false);
    const uint64_t piece = next(2) ? kSectorBytes : kPageBytes;
    std::string bytes = next(2) ? after : before;
    const uint64_t longest = std::max(before.size(), after.size());
    for (uint64_t at = 0; at < std::min<uint64_t>(bytes.size(), longest);
         at += piece) {
      const uint64_t n = std::min<uint64_t>(piece, bytes.size() - at);
      const std::string old_piece =
          at < before.size() ? before.substr(at, n) : std::string();
      const std::string new_piece =
          at < after.size() ? after.substr(at, n) : std::string();
      if (old_piece == new_piece) continue;
      std::string kept_piece;
      // Past the end the writes left (the file was cut back), what the
      // disk keeps is the old bytes: a cut is all or nothing.
      switch (at >= after.size() ? 1 : next(3)) {
        case 0:
          kept_piece = new_piece;
          break;
        case 1:
          kept_piece = old_piece;
          break;
        default:
          // A piece wholly past the old end, never written, reads as
          // zeroes; one that held bytes before holds them still (a disk
          // writes a sector whole or not at all).
          kept_piece = at < before.size() ? old_piece : std::string();
          break;
      }
      kept_piece.resize(n, '\0');
      bytes.replace(at, n, kept_piece);
    }
    state[t.path] = bytes;
  }
  return state;
}

}  // namespace platform
