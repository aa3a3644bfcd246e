// SPDX-License-Identifier: MIT
// The membership ladder the sweep climbs: reminder stages before the
// expiration date (WARNDAYS and RENEWFLAG as lists), days of grace after it
// (GRACEDAYS, GRACEFLAG), and how the control file can get them wrong.
#ifndef MAINT_SWEEP_REMINDER_LADDER_H_
#define MAINT_SWEEP_REMINDER_LADDER_H_

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "board/user_record.h"
#include "maint/config/settings.h"
#include "maint/messages/message_template.h"
#include "platform/env.h"
#include "platform/status.h"

namespace maint {

// One reminder: posted once the date is less than `days` days away, and
// remembered in `flag` (empty: not remembered, posted every night).
struct ReminderStage {
  int16_t days = 0;
  std::string flag;
};

// The stages, farthest first. There is always one: a control file with a
// single WARNDAYS (or none, which is 0) and a single RENEWFLAG gives the one
// warning the sweep has always sent. The flags pair with the days by their
// places in the lists; a list written out of order is taken farthest
// first all the same, each day count keeping its flag.
std::vector<ReminderStage> ReminderStages(const Settings& settings);

// True when WARNDAYS is a list of more than one stage.
bool HasReminderStages(const Settings& settings);

// The template file of the stage `days` days ahead: "Warn30.msg".
std::string StageTemplateName(int16_t days);

// The stage the sweep posts on `today` to a caller whose date is `expiry`:
// the nearest stage whose window holds the date, unless its flag is set.
// -1 when none is due. `stages` is farthest first.
int NearestDueStage(std::span<const ReminderStage> stages,
                    const board::UserRecord& record, int32_t expiry,
                    int32_t today);

// True when the date is inside the window of the farthest stage: the sweep
// writes such a record back whether or not it posts.
bool InReminderWindow(std::span<const ReminderStage> stages, int32_t expiry,
                      int32_t today);

// Sets the flag of stage `stage` and of every farther one: a caller who
// missed nights gets the latest reminder only, and not the earlier ones
// after it.
void MarkStagesUpTo(std::span<const ReminderStage> stages, int stage,
                    board::UserRecord* record);

// The last day of grace of a member whose date is `expiry`: the member is
// in grace from the day after the date through this day.
int32_t LastDayOfGrace(int32_t expiry, int16_t grace_days);

// The ladder's own templates, where their files are in the current
// directory: each stage's "WarnNN.msg", and "Grace.msg" when GRACEDAYS
// gives days of grace. A missing one is no failure: the stage posts
// "Warning.msg", and grace begins without a notice.
platform::Status LoadLadderTemplates(platform::Env* env,
                                     const Settings& settings,
                                     TemplateStores* stores);

inline constexpr char kGraceTemplateName[] = "Grace.msg";

// What the control file gets wrong in the reminder stages, grace and
// summary settings, one line each; empty when nothing.
std::vector<std::string> LadderProblems(const Settings& settings);

}  // namespace maint

#endif  // MAINT_SWEEP_REMINDER_LADDER_H_
