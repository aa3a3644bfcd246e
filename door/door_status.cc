#include "door/door_status.h"

#include <cerrno>
#include <cstring>

namespace door {

platform::Status WriteFault(const std::string& target, int error_number) {
  std::string message = "cannot write to " + target;
  if (error_number != 0) {
    message += ": ";
    message += std::strerror(error_number);
  }
  return platform::Status::Failure(message);
}

platform::Status ShortRead(const std::string& what, const std::string& path) {
  return platform::Status::IOError("cannot read " + what + " of", path, 0);
}

int DoorExitStatus(const platform::Status& status) {
  if (status.ok() || status.ended()) return 0;
  if (!status.IsIOError()) return kDiskWriteError;
  switch (status.error_number()) {
    case 0:
      return kDiskReadError;
    case ENOENT:
      return kDosFileNotFound;
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP:
      return kDosPathNotFound;
    case EMFILE:
    case ENFILE:
      return kDosTooManyOpenFiles;
    case EBADF:
      return kDosInvalidHandle;
    default:
      // EACCES, EPERM, EROFS, EISDIR, a device that will not open...
      return kDosAccessDenied;
  }
}

std::string DoorErrorReport(const platform::Status& status) {
  return "Error " + std::to_string(DoorExitStatus(status)) + ": " +
         status.message();
}

}  // namespace door
