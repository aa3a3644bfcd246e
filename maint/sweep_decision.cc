/*
 * Copies the sweep's limits out of the settings and weighs one caller's record against them,
 * answering with flags and changing nothing in the record.
 */
#include "maint/sweep_decision.h"

#include "board/calendar.h"

namespace maint {

SweepRules SweepRulesFrom(const Settings& settings) {
  SweepRules rules;
  rules.warnDays = settings.warnDays;
  rules.renewFlag = settings.renewFlag;
  rules.maxLevel = settings.maxLevel;
  rules.regUserSec = settings.regUserSec;
  rules.regFlags = settings.regFlags;
  return rules;
}

SweepDecision DecideSweep(const board::UserRecord& record, int32_t expiry,
                          int32_t today, const SweepRules& rules) {
  SweepDecision d;
  // Deleted callers, callers without a date and levels above MAXLEVL (the
  // sysop's staff) are passed by.
  if (record.HasAttribute(board::kAttrDeleted) || expiry == board::kDayUnset ||
      record.securityLevel() > rules.maxLevel) {
    return d;
  }
  const int64_t day = today;
  // With warnDays 14 and day 100, expiry 113 is near and 114 is not; the 64-bit day keeps the sum
  // from overflowing.
  d.nearDate = expiry < day + rules.warnDays;
  d.warn = d.nearDate && board::TestFlag(record, rules.renewFlag) != 1;
  // A date equal to today is not yet past.
  d.expire = expiry < day && record.HasAttribute(board::kAttrSubscriber);
  return d;
}

}  // namespace maint
