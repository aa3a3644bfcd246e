// How the door ends: its own result type, carrying the DOS error number that
// becomes the exit status and the text of the one-line report on standard
// output. Failures of the platform's file operations are turned into one at
// the door's edge (DoorStatusOf); the door decides every other number itself.
#ifndef DOOR_DOOR_STATUS_H_
#define DOOR_DOOR_STATUS_H_

#include <string>
#include <utility>

#include "platform/status.h"

namespace door {

// DOS's numbers for a failed open, and the runtime's for a failed transfer.
enum class DoorError : int {
  kNone = 0,
  kFileNotFound = 2,
  kPathNotFound = 3,
  kTooManyOpenFiles = 4,
  kAccessDenied = 5,
  kInvalidHandle = 6,
  // A record read that got fewer bytes than the record size, or a read
  // that failed.
  kDiskRead = 100,
  // A write to the caller's line or standard output that failed, a line
  // that hung up or made no progress.
  kDiskWrite = 101,
};

class [[nodiscard]] DoorStatus {
 public:
  DoorStatus() = default;
  static DoorStatus OK() { return DoorStatus(); }
  static DoorStatus Error(DoorError error, std::string message) {
    return DoorStatus(error, std::move(message));
  }

  bool ok() const { return error_ == DoorError::kNone; }
  DoorError error() const { return error_; }
  // 0, or the DOS error number.
  int exit_status() const { return static_cast<int>(error_); }
  const std::string& message() const { return message_; }
  // "Error 2: cannot open dorinfo1.def: No such file or directory".
  std::string Report() const;

 private:
  DoorStatus(DoorError error, std::string message)
      : error_(error), message_(std::move(message)) {}

  DoorError error_ = DoorError::kNone;
  std::string message_;
};

// The door's number for a failed file operation of the platform: by the
// system's reason for an open or a read that failed (ENOENT is "file not
// found", a missing directory component "path not found"...), 100 for a
// short read (errno 0).
DoorStatus DoorStatusOf(const platform::Status& status);

// A record read that got fewer bytes than the record size.
DoorStatus ShortRead(const std::string& what, const std::string& path);

// A write to `target` that failed; `reason` says why ("Broken pipe").
DoorStatus WriteFault(const std::string& target, const std::string& reason);
// The same with the system's reason for errno error_number (none for 0).
DoorStatus WriteFault(const std::string& target, int error_number);

}  // namespace door

#define DOOR_RETURN_IF_ERROR(expr)               \
  do {                                           \
    ::door::DoorStatus _door_status = (expr);    \
    if (!_door_status.ok()) return _door_status; \
  } while (0)

#endif  // DOOR_DOOR_STATUS_H_
