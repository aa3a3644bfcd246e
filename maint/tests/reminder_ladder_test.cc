// SPDX-License-Identifier: MIT
#include "maint/sweep/reminder_ladder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace maint {
namespace {

using board::SetFlag;
using board::TestFlag;
using board::UserRecord;

// Sets the lists and the single values together: warnDays and renewFlag repeat the first entry of
// their list, or are 0 and empty when there is none.
Settings Ladder(std::vector<int16_t> days, std::vector<std::string> flags) {
  Settings s;
  s.warnDaysList = days;
  s.warnDays = days.empty() ? 0 : days[0];
  s.renewFlags = flags;
  s.renewFlag = flags.empty() ? "" : flags[0];
  return s;
}

TEST(ReminderStages, OneStageIsTheOneWarning) {
  Settings none;  // no WARNDAYS at all: 0 days, as always
  ASSERT_EQ(ReminderStages(none).size(), 1u);
  EXPECT_EQ(ReminderStages(none)[0].days, 0);
  std::vector<ReminderStage> one = ReminderStages(Ladder({14}, {"A1"}));
  ASSERT_EQ(one.size(), 1u);
  EXPECT_EQ(one[0].days, 14);
  EXPECT_EQ(one[0].flag, "A1");
}

TEST(ReminderStages, OutOfOrderDaysKeepTheirFlags) {
  // Stages come out with the most days first, and each flag moves with its day: 30 brings A2
  // along. The third day has no flag to go with it and gets an empty one.
  std::vector<ReminderStage> s =
      ReminderStages(Ladder({7, 30, 1}, {"A1", "A2"}));
  ASSERT_EQ(s.size(), 3u);
  EXPECT_EQ(s[0].days, 30);
  EXPECT_EQ(s[0].flag, "A2");
  EXPECT_EQ(s[1].days, 7);
  EXPECT_EQ(s[1].flag, "A1");
  EXPECT_EQ(s[2].days, 1);
  EXPECT_EQ(s[2].flag, "");
}

TEST(NearestDueStage, TheNearestWindowWithoutItsFlag) {
  const std::vector<ReminderStage> s =
      ReminderStages(Ladder({30, 7, 1}, {"A1", "A2", "A3"}));
  const int32_t today = 1000;
  UserRecord record;
  // due is an index into the stages, -1 for none. A window opens once fewer than its days remain:
  // at 30 days nothing is due, at 29 stage 0 is. Past the expiry the last stage stays due.
  struct Case {
    int32_t expiry;
    int due;
  } cases[] = {
      {today + 30, -1}, {today + 29, 0}, {today + 7, 0}, {today + 6, 1},
      {today + 1, 1},   {today, 2},      {today - 5, 2},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(NearestDueStage(s, record, c.expiry, today), c.due)
        << c.expiry - today;
  }
  // After a gap: the nearest stage is posted, and it marks the farther ones.
  MarkStagesUpTo(s, 1, &record);
  EXPECT_EQ(TestFlag(record, "A1"), 1);
  EXPECT_EQ(TestFlag(record, "A2"), 1);
  EXPECT_EQ(TestFlag(record, "A3"), 0);
  // Three days are left, so the 7-day stage is the nearest open one; its flag is set, and the
  // search does not fall back to another.
  EXPECT_EQ(NearestDueStage(s, record, today + 3, today), -1);
  EXPECT_EQ(NearestDueStage(s, record, today, today), 2);
  // A nearer reminder that went out makes the farther ones past: a caller
  // swept under one warning flag (A3) gets no 7-day reminder after.
  UserRecord warned_once;
  SetFlag(&warned_once, "A3");
  EXPECT_EQ(NearestDueStage(s, warned_once, today - 5, today), -1);
  // With three days left the 1-day window is not open, so its flag A3 does not count.
  EXPECT_EQ(NearestDueStage(s, warned_once, today + 3, today), 1);
  EXPECT_TRUE(InReminderWindow(s, today + 29, today));
  EXPECT_FALSE(InReminderWindow(s, today + 30, today));
}

TEST(LadderProblems, ListsThatDoNotFit) {
  struct Case {
    Settings settings;
    size_t problems;
  } cases[] = {
      {Ladder({30, 7, 1}, {"A1", "A2", "A3"}), 0},
      {Ladder({14}, {"A1"}), 0},
      {Settings(), 0},
      {Ladder({30, 7, 1}, {"A1"}), 1},
      {Ladder({30, 7}, {"A1", "A2", "A3"}), 1},
      {Ladder({7, 30}, {"A1", "A2"}), 1},
      {Ladder({7, 7}, {"A1"}), 2},
      {Ladder({14}, {"A1", "A2"}), 1},
      {Ladder({30, 7, 1}, {"A1", "A1", "A3"}), 1},
  };
  for (const Case& c : cases) {
    // Only the number of problems is compared. {7, 7} with one flag has two: the days do not fall,
    // and the lists differ in length.
    EXPECT_EQ(LadderProblems(c.settings).size(), c.problems)
        << testing::PrintToString(c.settings.warnDaysList);
  }
  // The same settings are carried through the steps below; each step adds one conflict or settles
  // the last, so one problem at most is open at a time.
  Settings grace;
  grace.graceDays = 5;
  EXPECT_EQ(LadderProblems(grace).size(), 1u);
  grace.graceFlag = "B1";
  EXPECT_TRUE(LadderProblems(grace).empty());
  // The grace flag may not be a stage's, the one RENEWFLAG's included.
  grace.renewFlag = "B1";
  EXPECT_EQ(LadderProblems(grace).size(), 1u);
  grace.renewFlag = "B2";
  EXPECT_TRUE(LadderProblems(grace).empty());
  // A summary needs a sysop name, and the problem goes away once one is set.
  grace.summary = true;
  EXPECT_EQ(LadderProblems(grace).size(), 1u);
  grace.sysopName = "Sysop";
  EXPECT_TRUE(LadderProblems(grace).empty());
}

}  // namespace
}  // namespace maint
