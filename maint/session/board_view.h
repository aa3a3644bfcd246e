// SPDX-License-Identifier: MIT
// The callers as the read-only views see them (--status, --report): read
// from the user file and the date file on the plain Env, never written.
#ifndef MAINT_SESSION_BOARD_VIEW_H_
#define MAINT_SESSION_BOARD_VIEW_H_

#include <cstdint>
#include <string>
#include <vector>

#include "board/user_record.h"
#include "maint/config/settings.h"
#include "platform/console.h"
#include "platform/env.h"
#include "platform/status.h"

namespace maint {

// One caller the report lists: a record from 2 on, not deleted.
struct CallerState {
  int64_t recordNumber = 0;
  board::UserRecord record;
  // The expiration DayNumber; kDayUnset for a caller without one, also in
  // external mode for a caller who has no date slot yet.
  int32_t expiry = 0;
  // The last day of grace of a member in grace, as the sweep decides it;
  // 0 for everybody else.
  int32_t graceEnd = 0;
};

struct BoardView {
  Settings settings;
  int32_t today = 0;
  std::vector<CallerState> callers;
  // KESTRAVA.JNL is there: the files may hold part of a change that the
  // next run undoes.
  bool interrupted = false;
  std::string journalPath;
};

// Reads the control file, then the callers. Stops (exit status 3) where
// start-up would: no control file, no user file, no date file.
platform::Status ReadBoardView(platform::Env* env, BoardView* view);

// A member now: a date from today on, in grace, or permanent.
bool IsPaidNow(const CallerState& caller, int32_t today);

inline constexpr char kNamesOption[] = "--names";

// kestrava --names: the name of every caller not deleted, record 1 on, one
// a line in UTF-8 (control codes as their glyphs), for the shell's
// completion. Writes nothing.
platform::Status ShowCallerNames(platform::Env* env,
                                 platform::Console* console);

}  // namespace maint

#endif  // MAINT_SESSION_BOARD_VIEW_H_
