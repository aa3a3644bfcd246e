// How the door ends after a failure: the DOS error number that becomes its
// exit status, and the one-line report on standard output.
#ifndef DOOR_DOOR_STATUS_H_
#define DOOR_DOOR_STATUS_H_

#include <string>

#include "platform/status.h"

namespace door {

// DOS's numbers for a failed open (and the runtime's for a failed transfer).
inline constexpr int kDosFileNotFound = 2;
inline constexpr int kDosPathNotFound = 3;
inline constexpr int kDosTooManyOpenFiles = 4;
inline constexpr int kDosAccessDenied = 5;
inline constexpr int kDosInvalidHandle = 6;
inline constexpr int kDiskReadError = 100;
inline constexpr int kDiskWriteError = 101;

// A write to the caller's line or to standard output that failed (a line
// that hung up, a closed pipe): ends the door with kDiskWriteError.
platform::Status WriteFault(const std::string& target, int error_number);

// A record read that got fewer bytes than the record size (errno 0 in the
// Status, as the platform reports a short read).
platform::Status ShortRead(const std::string& what, const std::string& path);

// The exit status of a failed run: the DOS error number of an open,
// kDiskReadError for a short record read, kDiskWriteError for a write fault.
int DoorExitStatus(const platform::Status& status);

// "Error 2: cannot open dorinfo1.def: No such file or directory".
std::string DoorErrorReport(const platform::Status& status);

}  // namespace door

#endif  // DOOR_DOOR_STATUS_H_
