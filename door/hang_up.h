// SPDX-License-Identifier: MIT
// The hang-up signal: when the caller's line or the sysop's terminal goes
// away, the door stops sending at once.
#ifndef DOOR_HANG_UP_H_
#define DOOR_HANG_UP_H_

namespace door {

// Catches SIGHUP from now on (without restarting the call it interrupts,
// so a write that waits for the line returns).
void WatchForHangUp();

// True once SIGHUP has arrived.
bool HangUpSignalled();

// What the report says of it.
inline constexpr char kHangUpReason[] = "hung up (SIGHUP)";

}  // namespace door

#endif  // DOOR_HANG_UP_H_
