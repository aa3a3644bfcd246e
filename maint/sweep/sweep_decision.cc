// SPDX-License-Identifier: MIT
#include "maint/sweep/sweep_decision.h"

#include <span>

#include "board/calendar.h"

namespace maint {

SweepRules SweepRulesFrom(const Settings& settings) {
  SweepRules rules;
  rules.warnDays = settings.warnDays;
  rules.renewFlag = settings.renewFlag;
  rules.maxLevel = settings.maxLevel;
  rules.regUserSec = settings.regUserSec;
  rules.regFlags = settings.regFlags;
  rules.stages = ReminderStages(settings);
  rules.graceDays = settings.graceDays;
  rules.graceFlag = settings.graceFlag;
  rules.ladder = HasReminderStages(settings) || settings.graceDays > 0;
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
  if (rules.stages.empty()) {
    // The one stage of WARNDAYS and the renew flag, decided as the ladder
    // decides a stage, without a copy of the flag for each caller.
    d.nearDate = int64_t{expiry} < int64_t{today} + rules.warnDays;
    d.stage =
        d.nearDate && board::TestFlag(record, rules.renewFlag) != 1 ? 0 : -1;
  } else {
    d.nearDate = InReminderWindow(rules.stages, expiry, today);
    // Outside every stage's window no stage is due.
    d.stage =
        d.nearDate ? NearestDueStage(rules.stages, record, expiry, today) : -1;
  }
  // The ladder's reminders say the membership ends in so many days: a
  // member found already past the date goes straight to grace or expiry.
  // The single warning of WARNDAYS still goes out with the expiry.
  if (rules.ladder && expiry < today) d.stage = -1;
  d.warn = d.stage >= 0;
  if (d.warn) {
    d.stageDays =
        rules.stages.empty() ? rules.warnDays : rules.stages[d.stage].days;
  }
  const bool passed =
      expiry < today && record.HasAttribute(board::kAttrSubscriber);
  if (!passed) return d;
  // With days of grace the member keeps everything through the date plus
  // those days; the first sweep after them takes the privileges back.
  const int16_t grace = rules.graceDays > 0 ? rules.graceDays : 0;
  const int32_t last_day = LastDayOfGrace(expiry, grace);
  if (grace > 0 && today <= last_day) {
    d.inGrace = true;
    d.lastGraceDay = last_day;
    d.beginGrace = board::TestFlag(record, rules.graceFlag) != 1;
  } else {
    d.expire = true;
  }
  return d;
}

void MarkReminded(const SweepDecision& decision, const SweepRules& rules,
                  board::UserRecord* record) {
  if (!decision.warn) return;
  if (rules.stages.empty()) {
    board::SetFlag(record, rules.renewFlag);
  } else {
    MarkStagesUpTo(rules.stages, decision.stage, record);
  }
}

void MarkGrace(const SweepRules& rules, board::UserRecord* record) {
  board::SetFlag(record, rules.graceFlag);
}

void TakeBackPrivileges(const SweepRules& rules, board::UserRecord* record) {
  // The grace flag marks a member in grace, which this one is no longer.
  if (rules.graceDays > 0) board::ClearFlag(record, rules.graceFlag);
  board::ApplyFlagTemplates(record, rules.regFlags);
  record->set_securityLevel(rules.regUserSec);
  record->set_attributes(record->attributes() &
                         static_cast<uint8_t>(~board::kAttrSubscriber));
}

}  // namespace maint
