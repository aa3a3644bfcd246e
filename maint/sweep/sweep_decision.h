// SPDX-License-Identifier: MIT
// What UPDATE does to one caller, decided in one place: the sweep acts on
// it, and the board check's forecast (and every later forecast or report)
// counts it, so a change of the rules changes both alike.
#ifndef MAINT_SWEEP_SWEEP_DECISION_H_
#define MAINT_SWEEP_SWEEP_DECISION_H_

#include <cstdint>
#include <string>
#include <vector>

#include "board/user_record.h"
#include "maint/config/settings.h"
#include "maint/sweep/reminder_ladder.h"

namespace maint {

// What the sweep takes from the control file.
struct SweepRules {
  int16_t warnDays = 0;
  std::string renewFlag;
  int16_t maxLevel = 0;
  int16_t regUserSec = 0;
  board::FlagTemplates regFlags;
  // The reminder stages, farthest first; empty: the one stage of warnDays
  // and renewFlag.
  std::vector<ReminderStage> stages;
  // Days of grace after the date (0 or less: none) and the flag that
  // remembers the grace notice.
  int16_t graceDays = 0;
  std::string graceFlag;
  // The ladder is on (stages or days of grace): its reminders go out only
  // while the date is still ahead.
  bool ladder = false;
};

SweepRules SweepRulesFrom(const Settings& settings);

// Record 1 is the sysop's, and the sweep never examines it.
inline constexpr int64_t kFirstSweptRecord = 2;

// What the sweep does to one caller, in the order it does it. Nothing when
// all are false.
struct SweepDecision {
  // The date is within the warning days: the record is written back, with
  // the renew flag set when a warning goes out.
  bool nearDate = false;
  // The warning notice is posted (the renew flag did not yet remember one).
  bool warn = false;
  // The reminder's stage: its place among the stages, farthest first, and
  // its days; -1 and 0 when no reminder goes out.
  int stage = -1;
  int16_t stageDays = 0;
  // The first sweep after the date while the days of grace last: the grace
  // notice is posted and the grace flag set; level and flags stay.
  bool beginGrace = false;
  // A paid member past the date within the days of grace, through
  // lastGraceDay.
  bool inGrace = false;
  int32_t lastGraceDay = 0;
  // The expired notice is posted and the paid member drops to the
  // registered level and flags, with the date marked expired.
  bool expire = false;

  bool Nothing() const { return !nearDate && !warn && !beginGrace && !expire; }
};

// The decision for a caller's record of kFirstSweptRecord or later, whose
// expiration DayNumber is `expiry` (kDayUnset when it has none), on `today`.
SweepDecision DecideSweep(const board::UserRecord& record, int32_t expiry,
                          int32_t today, const SweepRules& rules);

// The record changes the sweep makes for a decision, so that every sweep
// and every forecast of one changes a record alike. The reminder sets the
// flags of its stage and of every farther one.
void MarkReminded(const SweepDecision& decision, const SweepRules& rules,
                  board::UserRecord* record);
void MarkGrace(const SweepRules& rules, board::UserRecord* record);
// The paid privileges taken back: the grace flag cleared, the registered
// flags and level, the subscriber bit cleared. The date (kDayExpired) is
// the caller's to store.
void TakeBackPrivileges(const SweepRules& rules, board::UserRecord* record);

}  // namespace maint

#endif  // MAINT_SWEEP_SWEEP_DECISION_H_
