/*
 * Builds the results with which the door ends, each a DOS error number paired with a message.
 * Failures of platform calls come in through DoorStatusOf, which picks the number from errno and
 * keeps the platform's message unchanged. Short reads and failed writes have a fixed number, and
 * their message is put together here. Report then turns whichever result was reached into the line
 * that is shown.
 */
#include "door/door_status.h"

#include <cerrno>
#include <cstring>

namespace door {

namespace {

DoorError ErrorOfErrno(int error_number) {
  switch (error_number) {
    // No errno means the system reported no error of its own, so it counts as a failed read, not a
    // failed open.
    case 0:
      return DoorError::kDiskRead;
    case ENOENT:
      return DoorError::kFileNotFound;
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP:
      return DoorError::kPathNotFound;
    case EMFILE:
    case ENFILE:
      return DoorError::kTooManyOpenFiles;
    case EBADF:
      return DoorError::kInvalidHandle;
    default:
      // EACCES, EPERM, EROFS, EISDIR, a FIFO or a device where a file
      // belongs...
      return DoorError::kAccessDenied;
  }
}

}  // namespace

std::string DoorStatus::Report() const {
  return "Error " + std::to_string(exit_status()) + ": " + message_;
}

DoorStatus DoorStatusOf(const platform::Status& status) {
  if (status.ok()) return DoorStatus::OK();
  // The errno is consulted only for an I/O error; other failures go to the read error below.
  if (status.IsIOError()) {
    return DoorStatus::Error(ErrorOfErrno(status.error_number()),
                             status.message());
  }
  // The door's file operations read; a failure without the system's
  // reason is a failed read.
  return DoorStatus::Error(DoorError::kDiskRead, status.message());
}

DoorStatus ShortRead(const std::string& what, const std::string& path) {
  return DoorStatus::Error(DoorError::kDiskRead,
                           "cannot read " + what + " of " + path);
}

DoorStatus WriteFault(const std::string& target, const std::string& reason) {
  return DoorStatus::Error(DoorError::kDiskWrite,
                           "cannot write to " + target + ": " + reason);
}

DoorStatus WriteFault(const std::string& target, int error_number) {
  // Without this branch the report would end in strerror's text for 0, such as "Success".
  if (error_number == 0) {
    return DoorStatus::Error(DoorError::kDiskWrite,
                             "cannot write to " + target);
  }
  // Copied into a string at once, since a later strerror call may overwrite its buffer, and handed
  // to the overload above, which words the message.
  return WriteFault(target, std::string(std::strerror(error_number)));
}

}  // namespace door
