// What UPDATE does to one caller, decided in one place: the sweep acts on
// it, and the board check's forecast (and every later forecast or report)
// counts it, so a change of the rules changes both alike.
#ifndef MAINT_SWEEP_DECISION_H_
#define MAINT_SWEEP_DECISION_H_

#include <cstdint>
#include <string>

#include "board/user_record.h"
#include "maint/settings.h"

namespace maint {

// What the sweep takes from the control file.
struct SweepRules {
  int16_t warnDays = 0;
  std::string renewFlag;
  int16_t maxLevel = 0;
  int16_t regUserSec = 0;
  FlagTemplates regFlags;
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
  // The expired notice is posted and the paid member drops to the
  // registered level and flags, with the date marked expired.
  bool expire = false;

  bool Nothing() const { return !nearDate && !warn && !expire; }
};

// The decision for a caller's record of kFirstSweptRecord or later, whose
// expiration DayNumber is `expiry` (kDayUnset when it has none), on `today`.
SweepDecision DecideSweep(const board::UserRecord& record, int32_t expiry,
                          int32_t today, const SweepRules& rules);

}  // namespace maint

#endif  // MAINT_SWEEP_DECISION_H_
