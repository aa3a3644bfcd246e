// SPDX-License-Identifier: MIT
// The drop file the board writes for the caller before it starts the door:
// where the caller's line is and, but for dorinfo1.def, which record of
// USERS.BBS is the caller's. Four kinds are read, and of each only the
// lines named here:
//   dorinfo1.def  line 4, "COM2": the port digit (the fourth character);
//                 DORINFO2.DEF and so on for other nodes;
//   DOOR32.SYS    line 1, the comm type (0 local, 1 serial, 2 telnet);
//                 line 2, the comm or socket handle (types 1 and 2);
//                 line 5, the user record position, counted from 1;
//                 line 11, the node, when the node is looked for;
//   DOOR.SYS      line 1, "COM2:": the port; COM0: is the door's standard
//                 output, COM0:SOCKET5 descriptor 5;
//                 line 4, the node, when the node is looked for;
//                 line 26, the user file's record number, counted from 1;
//   CHAIN.TXT     line 1, the user number, counted from 1;
//                 line 21, the com port (0: standard output).
// EleBBS writes DOOR.SYS's line 26 counted from 0 (the first record is 0,
// -1 a caller it did not find) and names the caller in dorinfo1.def:
//   dorinfo1.def  lines 7 and 8, the caller's first and last name;
// DropFileHost says which forms the board writes.
// Comm type 0 and a handle of -1 in DOOR32.SYS name the door's standard
// output as well: a board that runs doors on standard input and output
// (on a pseudo-terminal) gives the door no handle of its own.
#ifndef DOOR_DROP_FILE_H_
#define DOOR_DROP_FILE_H_

#include <cstdint>
#include <string>

#include "door/fossil.h"
#include "platform/env.h"
#include "platform/status.h"

namespace door {

enum class DropFileKind { kDorinfo, kDoor32, kDoorSys, kChain };

struct DropFile {
  DropFileKind kind = DropFileKind::kDorinfo;
  std::string path;  // as opened, and as reports name it
  CallerLine line;
  // The caller's position in USERS.BBS counted from 0, when it was asked
  // for and the file names it.
  bool hasUserIndex = false;
  int32_t userIndex = 0;
  // The caller's name, when the caller's record was asked for and the file
  // names the caller but no record (EleBBS's dorinfo1.def).
  bool hasUserName = false;
  std::string userName;
};

// The forms of the board that wrote the drop file, where they differ from
// the published descriptions.
struct DropFileHost {
  // DOOR.SYS's line 26 counts from 0.
  bool doorSysRecordFromZero = false;
  // dorinfo1.def's lines 7 and 8 name the caller, whose record is found by
  // the name.
  bool dorinfoNamesCaller = false;
};
// EleBBS's (and RemoteAccess 2's) forms.
inline constexpr DropFileHost kEleBbsDropFiles{true, true};

// The kind of a drop file named on the command line, by its name: a name
// that starts with DOOR32 is DOOR32.SYS, one that starts with DORINFO is
// dorinfo1.def (DORINFO2.DEF for node 2...), one that starts with CHAIN is
// CHAIN.TXT, any other *.SYS is DOOR.SYS, in any case; any other name goes
// by its first line: "COMn:" is DOOR.SYS, a lone digit DOOR32.SYS,
// anything else dorinfo1.def.
DropFileKind DropFileKindOfName(const std::string& path, bool* known);

// The name of node's own dorinfo file, as boards and OpenDoors spell it:
// DORINFO2.DEF for node 2, DORINFOA.DEF for node 10 up to DORINFOZ.DEF for
// node 35; empty for any other node, which has only dorinfo1.def.
std::string DorinfoNameOfNode(int node);

// Reads the drop file at `path`, or, when it is empty, the newest of
// dorinfo1.def, DOOR32.SYS, DOOR.SYS and CHAIN.TXT in the current directory
// (in that order among those of one call; in any case of their names).
// dorinfo1.def is node's own dorinfo file where there is one; with node 0
// the node is the one DOOR32.SYS or DOOR.SYS beside it names. With want_user
// the caller's record is read too; dorinfo1.def names none, so it is then
// looked for after the others. A missing file is "file not found" (2), one
// that ends before a line the door reads or holds something else than a
// number where one belongs is a failed read (100); nothing of it is read
// past the lines named above, and no line holds more than the line buffer.
// drop->line.dropFilePath is set as soon as a file is opened. `host` gives
// the board's own forms.
platform::Status ReadDropFile(platform::Env* env, const std::string& path,
                              bool want_user, int node, DropFile* drop,
                              const DropFileHost& host = DropFileHost());

}  // namespace door

#endif  // DOOR_DROP_FILE_H_
