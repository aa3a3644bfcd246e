// The door's two ways out for a display character: the FOSSIL driver (local
// screen, then the caller's line) and its decimal code on standard output.
#ifndef DOOR_DOOR_OUTPUT_H_
#define DOOR_DOOR_OUTPUT_H_

#include <cstdint>

#include "door/fossil.h"
#include "platform/env.h"
#include "platform/status.h"

namespace door {

// The local screen first, then the caller's line; the byte goes out
// unchanged, control characters and escape sequences included.
platform::Status SendChar(Fossil* fossil, uint8_t ch);

// The code of ch in decimal without leading zeros or separators: the line
// Hi gives 72105.
platform::Status EchoCode(platform::WritableFile* codes, uint8_t ch);

}  // namespace door

#endif  // DOOR_DOOR_OUTPUT_H_
