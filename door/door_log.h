// SPDX-License-Identifier: MIT
// The door's log: where its reports go when the caller's line is both its
// standard output and its standard error (a board that runs doors on a
// pseudo-terminal), so that nothing meant for the sysop reaches the caller.
#ifndef DOOR_DOOR_LOG_H_
#define DOOR_DOOR_LOG_H_

#include <string>

#include "platform/env.h"
#include "platform/status.h"

namespace door {

// What the caller is shown instead of the report.
inline constexpr char kNotAvailableLine[] =
    "This door is not available right now.\r\n";

// KESTSHOW.LOG in the directory of the drop file, or in the current
// directory when there is none.
std::string DoorLogPath(const std::string& drop_file_path);

// Appends "mm/dd/yy hh:mm  " and the report, with CR LF, to the log beside
// the drop file; the file is created when it is not there.
platform::Status WriteDoorLog(platform::Env* env,
                              const std::string& drop_file_path,
                              const std::string& report);

}  // namespace door

#endif  // DOOR_DOOR_LOG_H_
