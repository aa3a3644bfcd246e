// The door's command line: USERINDEX CONTROLDIR SCREENNAME.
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
  std::string controlDirectory;  // with or without a trailing "\"
  std::string screenName;        // the display file without its extension
};

// A number as the board's BASIC reads it: blanks skipped, an optional sign,
// digits and an optional fraction, rounded to the nearest whole number (an
// exact half to the even one); a text without a leading number is 0.
int32_t ParseUserIndex(const std::string& text);

// Missing parameters are empty (and a missing index 0).
DoorParameters ParseDoorParameters(int argc, char** argv);

}  // namespace door

#endif  // DOOR_DOOR_PARAMETERS_H_
