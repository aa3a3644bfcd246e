// The door's run for one caller: find the caller's record and expiration
// date, then send the ANSI or plain display file with "[expdat]" replaced by
// the date to the caller's line and the local screen.
#ifndef DOOR_DOOR_H_
#define DOOR_DOOR_H_

#include <cstdint>
#include <functional>
#include <memory>

#include "door/door_parameters.h"
#include "door/fossil.h"
#include "platform/env.h"
#include "platform/status.h"

namespace door {

// Opens the FOSSIL driver for a port; the real one is OpenPosixFossil.
using FossilOpener =
    std::function<platform::Status(int16_t, std::unique_ptr<Fossil>*)>;

// The caller's port from dorinfo1.def in the current directory: the digit of
// line 4 (COM2 gives 1, COM0 gives -1, a line without a fourth character or
// a file of fewer than four lines -1, a local logon).
platform::Status ReadFossilPort(platform::Env* env, int16_t* fossilPort);

// Steps in order, each file opened, read and closed in its step; the line
// is opened once the display file is open and before anything is sent. The
// display characters' codes go to `codes`. A failure ends the run at once;
// what was sent stays sent.
platform::Status RunDoor(platform::Env* env, const DoorParameters& parameters,
                         const FossilOpener& open_fossil,
                         platform::WritableFile* codes);

}  // namespace door

#endif  // DOOR_DOOR_H_
