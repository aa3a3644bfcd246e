// SPDX-License-Identifier: MIT
// The door's own reading of the control file: only the EXTDATEDIR,
// QBBSBBSDIR and HOST lines, by rules of its own, not the maintenance
// program's.
#ifndef DOOR_DOOR_CONTROL_H_
#define DOOR_DOOR_CONTROL_H_

#include <string>

#include "door/text_file.h"
#include "platform/status.h"

namespace door {

// Paths are DOS paths of at most 64 characters.
inline constexpr size_t kDoorPathLength = 64;

// The board whose user file the door reads: QuickBBS 2.x unless HOST
// names EleBBS (or RemoteAccess 2, whose user file is the same).
enum class DoorHost { kQuickBbs, kEleBbs };

struct DoorControl {
  // Empty until a line sets them; a line with an empty value still sets one.
  std::string dateFilePath;
  std::string userFilePath;
  // KESTRAVA.MBR in QBBSBBSDIR's directory, beside the user file.
  std::string memberFilePath;
  bool hasDateFile = false;
  bool hasUserFile = false;
  DoorHost host = DoorHost::kQuickBbs;
};

// The host that a HOST line names: its first comma-separated item that
// begins with HOST (blanks and tabs before it passed over, in any case),
// the word after it ELEBBS or RA2 in any case for EleBBS; any other line or
// word leaves `host` as it was, or (for another word) QuickBBS. The key
// must begin its item, as the maintenance program reads it: found anywhere,
// as the door's path keys are, "HOST" in a path (C:\GHOSTS\) would change
// the record size the user file is read with.
void ReadHostLine(const std::string& line, DoorHost* host);

// The value of a control line: it begins at the first capital letter (a DOS
// path starts with its drive letter) or "/" (a POSIX path) at or after
// column 11, whichever comes first, and ends before the next blank or tab.
// Empty when there is none.
std::string ControlValue(const std::string& line);

// Reads every line of the control file; for the path keys a line whose
// first character is "A" or below (blank, tab, digits, ";"...) is skipped.
// A later line replaces what an earlier one set.
platform::Status ReadDoorControl(TextFileReader* reader, DoorControl* control);

}  // namespace door

#endif  // DOOR_DOOR_CONTROL_H_
