// SPDX-License-Identifier: MIT
// The door's own reading of the control file: only the EXTDATEDIR and
// QBBSBBSDIR lines, by rules of its own, not the maintenance program's.
#ifndef DOOR_DOOR_CONTROL_H_
#define DOOR_DOOR_CONTROL_H_

#include <string>

#include "door/text_file.h"
#include "platform/status.h"

namespace door {

// Paths are DOS paths of at most 64 characters.
inline constexpr size_t kDoorPathLength = 64;

struct DoorControl {
  // Empty until a line sets them; a line with an empty value still sets one.
  std::string dateFilePath;
  std::string userFilePath;
  bool hasDateFile = false;
  bool hasUserFile = false;
};

// The value of a control line: it begins at the first capital letter (a DOS
// path starts with its drive letter) or "/" (a POSIX path) at or after
// column 11, whichever comes first, and ends before the next blank or tab.
// Empty when there is none.
std::string ControlValue(const std::string& line);

// Reads every line of the control file; a line whose first character is "A"
// or below (blank, tab, digits, ";"...) is skipped, a later line replaces
// what an earlier one set.
platform::Status ReadDoorControl(TextFileReader* reader, DoorControl* control);

}  // namespace door

#endif  // DOOR_DOOR_CONTROL_H_
