// SPDX-License-Identifier: MIT
#include "platform/status.h"

#include <cstring>

namespace platform {

// Joins operation and path, then adds the system's text, as in "cannot open A: No such file or
// directory" for ENOENT on Linux.
Status Status::IOError(const std::string& operation, const std::string& path,
                       int error_number) {
  std::string message = operation + " " + path;
  // With 0 the message ends at the path, since strerror(0) describes no failure.
  if (error_number != 0) {
    message += ": ";
    message += std::strerror(error_number);
  }
  return Status(Code::kIOError, error_number, std::move(message), path);
}

Status Status::IOError(const std::string& operation, const std::string& path,
                       int error_number, const std::string& reason) {
  return Status(Code::kIOError, error_number,
                operation + " " + path + ": " + reason, path);
}

}  // namespace platform
