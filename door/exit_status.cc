// SPDX-License-Identifier: MIT
#include "door/exit_status.h"

#include <cerrno>

namespace door {

namespace {

DoorError ErrorOfErrno(int error_number) {
  switch (error_number) {
    case 0:
      return kDiskRead;
    case ENOENT:
      return kFileNotFound;
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP:
      return kPathNotFound;
    case EMFILE:
    case ENFILE:
      return kTooManyOpenFiles;
    case EBADF:
      return kInvalidHandle;
    default:
      // EACCES, EPERM, EROFS, EISDIR, a FIFO or a device where a file
      // belongs...
      return kAccessDenied;
  }
}

}  // namespace

int ExitStatusOf(const platform::Status& status) {
  using Code = platform::Status::Code;
  switch (status.code()) {
    case Code::kOk:
      return kDoorDone;
    case Code::kIOError:
      return ErrorOfErrno(status.error_number());
    case Code::kRefused:
      return kFileNotFound;
    case Code::kOutputFailed:
      return kDiskWrite;
    case Code::kFailure:
    case Code::kBoardStopped:
    case Code::kInterrupted:
      break;
  }
  // The door's file operations read; a failure without the system's
  // reason is a failed read.
  return kDiskRead;
}

std::string ReportLine(const platform::Status& status) {
  return "Error " + std::to_string(ExitStatusOf(status)) + ": " +
         status.message();
}

}  // namespace door
