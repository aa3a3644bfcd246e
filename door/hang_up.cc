// SPDX-License-Identifier: MIT
#include "door/hang_up.h"

#include <signal.h>

namespace door {

namespace {

// Set by the handler and not cleared anywhere, so once signalled it stays so; sig_atomic_t lets
// the handler store it in one piece.
volatile sig_atomic_t hang_up_signalled = 0;

void OnHangUp(int) { hang_up_signalled = 1; }

}  // namespace

void WatchForHangUp() {
  struct sigaction action = {};
  action.sa_handler = OnHangUp;
  sigemptyset(&action.sa_mask);
  action.sa_flags = 0;  // no SA_RESTART
  sigaction(SIGHUP, &action, nullptr);
}

bool HangUpSignalled() { return hang_up_signalled != 0; }

}  // namespace door
