#include "platform/fault_injection_env.h"

#include <cerrno>

namespace platform {

namespace {

// A write that is the one to fail: a full disk takes the first half of the
// data, anything else nothing. `write` writes to the wrapped file.
template <typename Write>
Status FailedWrite(const std::string& path, const std::string& data,
                   Write write, bool torn) {
  if (torn) {
    write(data.substr(0, data.size() / 2));
    return Status::IOError("cannot write", path, ENOSPC);
  }
  return Status::IOError("cannot write", path, EIO);
}

// The wrapped file is closed either way, so no descriptor leaks.
Status FaultyClose(FaultInjectionEnv* env, const std::string& path,
                   Status closed) {
  if (!env->Tick(path, "close")) return closed;
  return Status::IOError("cannot close", path, EIO);
}

class FaultyRandomAccessFile : public RandomAccessFile {
 public:
  FaultyRandomAccessFile(FaultInjectionEnv* env, std::string path,
                         std::unique_ptr<RandomAccessFile> target)
      : env_(env), path_(std::move(path)), target_(std::move(target)) {}

  Status ReadAt(uint64_t offset, size_t n, std::string* result) override {
    if (!env_->Tick(path_, "read")) return target_->ReadAt(offset, n, result);
    if (env_->fault() == Fault::kShortRead) {
      return target_->ReadAt(offset, n / 2, result);
    }
    return Status::IOError("cannot read", path_, EIO);
  }
  Status WriteAt(uint64_t offset, const std::string& data) override {
    const bool was_crashed = env_->crashed();
    if (!env_->Tick(path_, "write")) return target_->WriteAt(offset, data);
    return FailedWrite(
        path_, data,
        [&](const std::string& part) { target_->WriteAt(offset, part); },
        !was_crashed && env_->fault() == Fault::kDiskFull);
  }
  Status Size(uint64_t* size) override {
    if (!env_->Tick(path_, "size")) return target_->Size(size);
    return Status::IOError("cannot read the length of", path_, EIO);
  }
  Status Truncate(uint64_t size) override {
    if (!env_->Tick(path_, "truncate")) return target_->Truncate(size);
    if (env_->crashed()) return Status::IOError("cannot truncate", path_, EIO);
    return Status::IOError("cannot truncate", path_, EIO);
  }
  Status Sync() override {
    if (!env_->Tick(path_, "sync")) return target_->Sync();
    return Status::IOError("cannot sync", path_, EIO);
  }
  Status Close() override { return FaultyClose(env_, path_, target_->Close()); }

 private:
  FaultInjectionEnv* env_;
  std::string path_;
  std::unique_ptr<RandomAccessFile> target_;
};

class FaultyWritableFile : public WritableFile {
 public:
  FaultyWritableFile(FaultInjectionEnv* env, std::string path,
                     std::unique_ptr<WritableFile> target)
      : env_(env), path_(std::move(path)), target_(std::move(target)) {}

  Status Append(const std::string& data) override {
    const bool was_crashed = env_->crashed();
    if (!env_->Tick(path_, "write")) return target_->Append(data);
    return FailedWrite(
        path_, data,
        [&](const std::string& part) { target_->Append(part); },
        !was_crashed && env_->fault() == Fault::kDiskFull);
  }
  Status Sync() override {
    if (!env_->Tick(path_, "sync")) return target_->Sync();
    return Status::IOError("cannot sync", path_, EIO);
  }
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
  if (name == "write" || name == "truncate" || name == "remove") {
    if (++writes_ == crash_at_) {
      crashed_ = true;
      injected_ = true;
      return true;
    }
  }
  if (fail_at_ == 0 || count_ != fail_at_) return false;
  injected_ = true;
  return true;
}

Status FaultInjectionEnv::OpenFault(const std::string& path) {
  return Status::IOError("cannot open", path,
                         fault_ == Fault::kAccessDenied ? EACCES : ENOENT);
}

Status FaultInjectionEnv::OpenRandomAccess(
    const std::string& path, AccessMode mode,
    std::unique_ptr<RandomAccessFile>* file) {
  if (Tick(path, "open")) return OpenFault(path);
  std::unique_ptr<RandomAccessFile> target;
  RETURN_IF_ERROR(this->target()->OpenRandomAccess(path, mode, &target));
  file->reset(new FaultyRandomAccessFile(this, path, std::move(target)));
  return Status::OK();
}

Status FaultInjectionEnv::CreateWritable(const std::string& path,
                                         std::unique_ptr<WritableFile>* file) {
  if (Tick(path, "open")) return OpenFault(path);
  std::unique_ptr<WritableFile> target;
  RETURN_IF_ERROR(this->target()->CreateWritable(path, &target));
  file->reset(new FaultyWritableFile(this, path, std::move(target)));
  return Status::OK();
}

Status FaultInjectionEnv::CreateExclusive(
    const std::string& path, const std::string& mode_of,
    std::unique_ptr<WritableFile>* file) {
  if (Tick(path, "open")) return OpenFault(path);
  std::unique_ptr<WritableFile> target;
  RETURN_IF_ERROR(this->target()->CreateExclusive(path, mode_of, &target));
  file->reset(new FaultyWritableFile(this, path, std::move(target)));
  return Status::OK();
}

Status FaultInjectionEnv::IdentifyFile(const std::string& path,
                                       FileIdentity* id) {
  if (Tick(path, "size")) {
    return Status::IOError("cannot look up", path, EIO);
  }
  return target()->IdentifyFile(path, id);
}

Status FaultInjectionEnv::RenameFile(const std::string& from,
                                     const std::string& to) {
  if (Tick(from, "remove")) {
    return Status::IOError("cannot rename " + from + " to", to, EIO);
  }
  return target()->RenameFile(from, to);
}

Status FaultInjectionEnv::OpenAppendable(const std::string& path,
                                         std::unique_ptr<WritableFile>* file) {
  if (Tick(path, "open")) return OpenFault(path);
  std::unique_ptr<WritableFile> target;
  RETURN_IF_ERROR(this->target()->OpenAppendable(path, &target));
  file->reset(new FaultyWritableFile(this, path, std::move(target)));
  return Status::OK();
}

Status FaultInjectionEnv::ReadWholeFile(const std::string& path,
                                        std::string* contents) {
  if (Tick(path, "open")) return OpenFault(path);
  if (Tick(path, "read")) {
    if (fault_ == Fault::kShortRead) {
      RETURN_IF_ERROR(target()->ReadWholeFile(path, contents));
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
  return target()->RemoveFile(path);
}

Status FaultInjectionEnv::SyncDirectoryOf(const std::string& path) {
  if (Tick(path, "sync")) {
    return Status::IOError("cannot sync the directory of", path, EIO);
  }
  return target()->SyncDirectoryOf(path);
}

}  // namespace platform
