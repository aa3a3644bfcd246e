// SPDX-License-Identifier: MIT
#include "door/door_log.h"

#include <cstdio>
#include <memory>

#include "board/file_names.h"

namespace door {

// Both separators count and the last one is kept: "C:\BBS\DOOR.SYS" gives "C:\BBS\", while a bare
// name gives no directory.
std::string DoorLogPath(const std::string& drop_file_path) {
  const size_t cut = drop_file_path.find_last_of("/\\");
  const std::string directory =
      cut == std::string::npos ? "" : drop_file_path.substr(0, cut + 1);
  return directory + board::kDoorLogFileName;
}

platform::Status WriteDoorLog(platform::Env* env,
                              const std::string& drop_file_path,
                              const std::string& report) {
  const platform::LocalTime t = env->Now();
  char prefix[32];
  // The remainders keep each field to two digits, 2031 as 31, so the prefix is 16 characters and
  // fits the buffer.
  std::snprintf(prefix, sizeof prefix, "%02d/%02d/%02d %02d:%02d  ",
                t.month % 100, t.day % 100, t.year % 100, t.hour % 100,
                t.minute % 100);
  const std::string path = DoorLogPath(drop_file_path);
  std::unique_ptr<platform::WritableFile> log;
  RETURN_IF_ERROR(env->OpenAppendable(path, &log));
  platform::Status appended = log->Append(prefix + report + "\r\n");
  // Closed even after a failed append, whose status is then the one returned.
  platform::Status closed = log->Close();
  return appended.ok() ? closed : appended;
}

}  // namespace door
