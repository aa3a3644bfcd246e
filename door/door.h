// SPDX-License-Identifier: MIT
// The door's run for one caller: find the caller's record and expiration
// date, then send the ANSI or plain display file with its markers replaced
// by the date, the days left and the name to the caller's line and the
// local screen.
#ifndef DOOR_DOOR_H_
#define DOOR_DOOR_H_

#include <cstdint>
#include <functional>
#include <memory>

#include "door/door_output.h"
#include "door/door_parameters.h"
#include "door/fossil.h"
#include "platform/env.h"
#include "platform/status.h"

namespace door {

// Opens the FOSSIL driver for the caller's line; the real one is
// OpenPosixFossil.
using FossilOpener = std::function<platform::Status(const CallerLine&,
                                                    std::unique_ptr<Fossil>*)>;

// The drop file first (the caller's line, and the caller's record for a
// USERINDEX of "-"), then the steps in order, each file opened, read and closed
// in its step; the line is opened once the display file is open and before
// anything is sent. The display characters' codes go to `codes` when it wants
// them. A failure ends the run at once; what was sent stays sent, and what was
// queued for the line, the screen and the codes is sent before it is returned.
platform::Status RunDoor(platform::Env* env, const DoorParameters& parameters,
                         const FossilOpener& open_fossil, CodeOutput* codes);

}  // namespace door

#endif  // DOOR_DOOR_H_
