// SPDX-License-Identifier: MIT
// The door's exit policy: how each kind of result ends the door. The exit
// status is a DOS error number, as a board's door reports it, and the
// sysop's one-line report names it. Nothing below the door's main decides
// a number.
#ifndef DOOR_EXIT_STATUS_H_
#define DOOR_EXIT_STATUS_H_

#include <string>

#include "platform/status.h"

namespace door {

// DOS's numbers for a failed open, and the runtime's for a failed transfer.
enum DoorError : int {
  kDoorDone = 0,
  kFileNotFound = 2,
  kPathNotFound = 3,
  kTooManyOpenFiles = 4,
  kAccessDenied = 5,
  kInvalidHandle = 6,
  // A record read that got fewer bytes than the record size, a read that
  // failed, or a file whose contents the door cannot use.
  kDiskRead = 100,
  // A write to the caller's line or standard output that failed, a line
  // that hung up or made no progress.
  kDiskWrite = 101,
};

// A file operation that failed is numbered by the system's reason (ENOENT
// is "file not found", a missing directory component "path not found"...),
// 100 for a short read (errno 0); a command line the door cannot use is
// "file not found", as the door has always ended on one; a failed output
// 101; any other failure is a failed read.
int ExitStatusOf(const platform::Status& status);

// "Error 2: cannot open dorinfo1.def: No such file or directory".
std::string ReportLine(const platform::Status& status);

}  // namespace door

#endif  // DOOR_EXIT_STATUS_H_
