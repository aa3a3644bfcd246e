// SPDX-License-Identifier: MIT
// The drop file the board writes for the caller before it starts the door:
// where the caller's line is and, but for dorinfo1.def, which record of
// USERS.BBS is the caller's. Three kinds are read, and of each only the
// lines named here:
//   dorinfo1.def  line 4, "COM2": the port digit (the fourth character);
//   DOOR32.SYS    line 1, the comm type (0 local, 1 serial, 2 telnet);
//                 line 2, the comm or socket handle (types 1 and 2);
//                 line 5, the user record position, counted from 1;
//   DOOR.SYS      line 1, "COM2:": the port (COM0: is a local logon);
//                 line 26, the user file's record number, counted from 1.
#ifndef DOOR_DROP_FILE_H_
#define DOOR_DROP_FILE_H_

#include <cstdint>
#include <string>

#include "door/fossil.h"
#include "platform/env.h"
#include "platform/status.h"

namespace door {

enum class DropFileKind { kDorinfo, kDoor32, kDoorSys };

struct DropFile {
  DropFileKind kind = DropFileKind::kDorinfo;
  std::string path;  // as opened, and as reports name it
  CallerLine line;
  // The caller's position in USERS.BBS counted from 0, when it was asked
  // for and the file names it.
  bool hasUserIndex = false;
  int32_t userIndex = 0;
};

// The kind of a drop file named on the command line, by its name: a name
// that starts with DOOR32 is DOOR32.SYS, one that starts with DORINFO is
// dorinfo1.def (DORINFO2.DEF for node 2...), any other *.SYS is DOOR.SYS,
// in any case; any other name goes by its first line: "COMn:" is DOOR.SYS,
// a lone digit DOOR32.SYS, anything else dorinfo1.def.
DropFileKind DropFileKindOfName(const std::string& path, bool* known);

// Reads the drop file at `path`, or, when it is empty, the first of
// dorinfo1.def, DOOR32.SYS and DOOR.SYS that exists in the current
// directory. With want_user the caller's record is read too; dorinfo1.def
// names none, so it is then looked for after the other two. A missing file is
// "file not found" (2), one that ends before a line the door reads or holds
// something else than a number where one belongs is a failed read (100);
// nothing of it is read past the lines named above, and no line holds more than
// the line buffer.
platform::Status ReadDropFile(platform::Env* env, const std::string& path,
                              bool want_user, DropFile* drop);

}  // namespace door

#endif  // DOOR_DROP_FILE_H_
