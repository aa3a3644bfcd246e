// SPDX-License-Identifier: MIT
#include "maint/sweep/reminder_ladder.h"

#include <algorithm>
#include <cstdint>
#include <utility>

namespace maint {

using board::SetFlag;
using board::TestFlag;

// Both ways out return at least one stage, so callers in this file can walk the result without a
// case for an empty ladder.
std::vector<ReminderStage> ReminderStages(const Settings& settings) {
  std::vector<ReminderStage> stages;
  if (settings.warnDaysList.empty()) {
    // With no list, the single warnDays is the one stage; the first entry of renewFlags wins over
    // renewFlag when both are filled.
    stages.push_back({settings.warnDays, settings.renewFlags.empty()
                                             ? settings.renewFlag
                                             : settings.renewFlags[0]});
    return stages;
  }
  for (size_t i = 0; i < settings.warnDaysList.size(); ++i) {
    // Pairing happens before the sort, while the places in both lists still match. A stage past
    // the end of renewFlags gets an empty flag.
    stages.push_back({settings.warnDaysList[i], i < settings.renewFlags.size()
                                                    ? settings.renewFlags[i]
                                                    : std::string()});
  }
  // NearestDueStage and MarkStagesUpTo read nearness from the index, so the order must be farthest
  // first. Days 7, 30 with flags A1, A2 become 30 with A2, then 7 with A1; equal day counts keep
  // their list order.
  std::stable_sort(stages.begin(), stages.end(),
                   [](const ReminderStage& a, const ReminderStage& b) {
                     return a.days > b.days;
                   });
  return stages;
}

// A list of one stage gives false, so without days of grace DecideSweep still sends its warning on
// a date already past.
bool HasReminderStages(const Settings& settings) {
  return settings.warnDaysList.size() > 1;
}

std::string StageTemplateName(int16_t days) {
  return "Warn" + std::to_string(days) + ".msg";
}

int NearestDueStage(std::span<const ReminderStage> stages,
                    const board::UserRecord& record, int32_t expiry,
                    int32_t today) {
  // The nearest stage whose window holds the date decides: once its flag
  // remembers a reminder, a farther stage is past and never sent, even
  // when its own flag is clear (a board that had one warning flag before
  // its ladder, whose expired callers carry that flag alone).
  for (size_t i = stages.size(); i-- > 0;) {
    // The sum is taken in 64 bits so a late day cannot overflow. With stages 30, 14, 7, today 1000
    // and expiry 1010, 1010 < 1007 fails and 1010 < 1014 holds: the answer is index 1, or -1 if
    // that flag is set.
    if (int64_t{expiry} < int64_t{today} + stages[i].days) {
      return TestFlag(record, stages[i].flag) == 1 ? -1 : static_cast<int>(i);
    }
  }
  return -1;
}

bool InReminderWindow(std::span<const ReminderStage> stages, int32_t expiry,
                      int32_t today) {
  for (const ReminderStage& stage : stages) {
    if (int64_t{expiry} < int64_t{today} + stage.days) return true;
  }
  return false;
}

void MarkStagesUpTo(std::span<const ReminderStage> stages, int stage,
                    board::UserRecord* record) {
  // Index 0 is the farthest stage, so for stage 1 of three the flags of 0 and 1 are set and the
  // nearest stage can still be sent later. A stage of -1 sets nothing.
  for (int i = 0; i <= stage && i < static_cast<int>(stages.size()); ++i) {
    SetFlag(record, stages[i].flag);
  }
}

// The sum is capped at INT32_MAX instead of wrapping to a negative day. Expiry 1000 with 10 days
// gives 1010: DecideSweep still finds grace on day 1010 and expires the member on 1011.
int32_t LastDayOfGrace(int32_t expiry, int16_t grace_days) {
  return static_cast<int32_t>(
      std::min<int64_t>(int64_t{expiry} + grace_days, INT32_MAX));
}

platform::Status LoadLadderTemplates(platform::Env* env,
                                     const Settings& settings,
                                     TemplateStores* stores) {
  for (const ReminderStage& stage : ReminderStages(settings)) {
    const std::string name = StageTemplateName(stage.days);
    bool loaded = false;
    // Templates are kept by day count, so two stages with the same days, or a second call on the
    // same stores, load the file once.
    for (const auto& [days, tmpl] : stores->stages) {
      loaded = loaded || days == stage.days;
    }
    if (loaded || !env->FileExists(name)) continue;
    MessageTemplate tmpl;
    // Loading into a local first means a failed load adds no entry; those of earlier stages stay
    // in the stores.
    RETURN_IF_ERROR(LoadTemplate(env, name, &tmpl));
    stores->stages.emplace_back(stage.days, std::move(tmpl));
  }
  if (settings.graceDays > 0 && env->FileExists(kGraceTemplateName)) {
    RETURN_IF_ERROR(LoadTemplate(env, kGraceTemplateName, &stores->grace));
  }
  return platform::Status::OK();
}

std::vector<std::string> LadderProblems(const Settings& s) {
  std::vector<std::string> problems;
  const size_t stages = s.warnDaysList.size();
  if (stages > 1) {
    if (s.renewFlags.size() < stages) {
      problems.push_back(
          "WARNDAYS has " + std::to_string(stages) + " stages but RENEWFLAG " +
          std::to_string(s.renewFlags.size()) +
          (s.renewFlags.size() == 1 ? " flag" : " flags") +
          ": a stage without a flag of its own is sent again every night");
    } else if (s.renewFlags.size() > stages) {
      problems.push_back("RENEWFLAG has " +
                         std::to_string(s.renewFlags.size()) +
                         " flags but WARNDAYS " + std::to_string(stages) +
                         " stages: the flags behind the last stage are not "
                         "used");
    }
    // This checks the list as written, since ReminderStages would hide the disorder by sorting.
    // Equal neighbours count too, and only the first pair is reported: 30, 7, 14 gives "7 then
    // 14".
    for (size_t i = 1; i < stages; ++i) {
      if (s.warnDaysList[i] >= s.warnDaysList[i - 1]) {
        problems.push_back(
            "WARNDAYS is not in descending order (farthest first): " +
            std::to_string(s.warnDaysList[i - 1]) + " then " +
            std::to_string(s.warnDaysList[i]));
        break;
      }
    }
  } else if (s.renewFlags.size() > 1) {
    problems.push_back("RENEWFLAG has " + std::to_string(s.renewFlags.size()) +
                       " flags but WARNDAYS one stage: only the first flag is "
                       "used");
  }
  // A flag that remembers two things remembers neither: the nearer stage
  // (or the grace notice) finds it set by the farther one and is never
  // sent.
  const std::vector<ReminderStage> ladder = ReminderStages(s);
  // Flags are told apart as the record's flag operations read them: the
  // set letter first, the flag digit last.
  auto same_flag = [](const std::string& a, const std::string& b) {
    // The empty checks must come before front() and back(), which are undefined on an empty
    // string. Flags outside A to D and 1 to 8 match nothing, not even themselves.
    return !a.empty() && !b.empty() && a.front() >= 'A' && a.front() <= 'D' &&
           a.back() >= '1' && a.back() <= '8' && a.front() == b.front() &&
           a.back() == b.back();
  };
  // The ladder is sorted, so j is the farther stage and i the nearer one that gets named, once at
  // most.
  for (size_t i = 1; i < ladder.size(); ++i) {
    for (size_t j = 0; j < i; ++j) {
      if (same_flag(ladder[i].flag, ladder[j].flag)) {
        problems.push_back("RENEWFLAG " + ladder[i].flag +
                           " is the flag of two stages: the reminder " +
                           std::to_string(ladder[i].days) +
                           (ladder[i].days == 1 ? " day" : " days") +
                           " ahead is never sent");
        break;
      }
    }
  }
  // Without days of grace DecideSweep never looks at the grace flag, so sharing it does no harm
  // then.
  if (s.graceDays > 0) {
    for (const ReminderStage& stage : ladder) {
      if (same_flag(s.graceFlag, stage.flag)) {
        problems.push_back("GRACEFLAG " + s.graceFlag +
                           " is also a RENEWFLAG flag: the reminder sets it, "
                           "so the grace notice is never sent");
        break;
      }
    }
  }
  if (s.graceDays < 0) {
    problems.push_back("GRACEDAYS is " + std::to_string(s.graceDays) +
                       ": below 0 gives no grace");
  }
  if (s.graceDays > 0 && s.graceFlag.empty()) {
    problems.push_back(
        "GRACEDAYS is given without GRACEFLAG: no flag remembers the grace "
        "notice, so every UPDATE sends it again while the grace lasts");
  }
  if (s.summary && s.sysopName.empty()) {
    problems.push_back(
        "SUMMARY YES without SYSOPNAME: the summary has no one to go to");
  }
  return problems;
}

}  // namespace maint
