// SPDX-License-Identifier: MIT
#include <cerrno>

#include "platform/env.h"
#include "platform/first_failure.h"

namespace platform {

// Builds identity, exclusive creation and renaming out of the Env's simpler calls, each checking
// FileExists before it goes on; a temporary file is refused outright.
Status Env::IdentifyFile(const std::string& path, FileIdentity* id) {
  *id = FileIdentity();
  if (!FileExists(path)) return Status::IOError("cannot look up", path, ENOENT);
  // Device and inode keep their defaults; only the path, as the caller spelled it, is filled in.
  id->hostPath = path;
  return Status::OK();
}

Status Env::CreateExclusive(const std::string& path, const std::string&,
                            std::unique_ptr<WritableFile>* file) {
  if (FileExists(path)) return Status::IOError("cannot create", path, EEXIST);
  return CreateWritable(path, file);
}

Status Env::RenameFile(const std::string& from, const std::string& to) {
  if (FileExists(to)) return Status::IOError("cannot rename to", to, EEXIST);
  std::string contents;
  RETURN_IF_ERROR(ReadWholeFile(from, &contents));
  std::unique_ptr<WritableFile> file;
  RETURN_IF_ERROR(CreateWritable(to, &file));
  // Close runs even when Append fails, and `from` is removed only once both succeed, so a failed
  // copy leaves it in place.
  RETURN_IF_ERROR(FirstFailure({file->Append(contents), file->Close()}));
  return RemoveFile(from);
}

Status Env::CreateTemporary(const std::string& beside,
                            std::unique_ptr<RandomAccessFile>*) {
  return Status::IOError("cannot create a temporary file beside", beside,
                         ENOTSUP);
}

}  // namespace platform
