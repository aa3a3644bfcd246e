// SPDX-License-Identifier: MIT
// The door's command line:
// [--dropfile PATH] [--node N] USERINDEX CONTROLDIR SCREENNAME.
#ifndef DOOR_DOOR_PARAMETERS_H_
#define DOOR_DOOR_PARAMETERS_H_

#include <cstdint>
#include <string>

namespace door {

struct DoorParameters {
  // The caller's position in USERS.BBS counted from 0. Kept wider than the
  // host's 16 bits so that an index out of that range is refused, never
  // wrapped to another caller's record.
  int32_t userIndex = 0;
  // False for an index with anything but digits after leading blanks (or
  // none at all), which names no caller.
  bool userIndexIsNumber = false;
  // USERINDEX "-": the caller is the one the drop file names.
  bool userFromDropFile = false;
  std::string userIndexText;     // as given
  std::string controlDirectory;  // with or without a trailing "\"
  std::string screenName;        // the display file without its extension
  // --dropfile PATH: the drop file, named outright; empty: the first of
  // dorinfo1.def, DOOR32.SYS and DOOR.SYS in the current directory.
  std::string dropFilePath;
  // --node N: the node the board runs the door for, whose DORINFOn.DEF is
  // looked for; 0 when it is not given.
  int node = 0;
  // What was wrong with the options ("--dropfile" without a path), or empty.
  std::string optionError;
};

// The index: blanks, then decimal digits and nothing else. False for any
// other text; a number beyond the 32-bit range reads as its largest value.
bool ParseUserIndex(const std::string& text, int32_t* user_index);

// "--dropfile PATH", "--node N" (or "--dropfile=PATH", "--node=N") may
// stand anywhere before "--"; the other words are the three parameters in
// order. Missing parameters are empty.
DoorParameters ParseDoorParameters(int argc, char** argv);

}  // namespace door

#endif  // DOOR_DOOR_PARAMETERS_H_
