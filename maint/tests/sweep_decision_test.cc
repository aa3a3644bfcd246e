// SPDX-License-Identifier: MIT
#include "maint/sweep/sweep_decision.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>

#include "board/calendar.h"
#include "board/user_record.h"
#include "maint/check/board_check.h"
#include "maint/session/run_context.h"
#include "maint/startup.h"
#include "platform/coding.h"
#include "platform/fake_env.h"

namespace maint {
namespace {

using board::kAttrDeleted;
using board::kAttrSubscriber;
using board::kDayExpired;
using board::kDayUnset;
using board::UserRecord;

// Sets just the fields the decision tests vary. Set 3 is D, with D1 in bit 0x01 and D8 in bit
// 0x80. The expiry day is not put in the record: DecideSweep takes it as an argument of its own.
UserRecord Caller(uint8_t attributes, int16_t level, uint8_t flags_d) {
  UserRecord record;
  record.set_attributes(attributes);
  record.set_securityLevel(level);
  record.set_flagSet(3, flags_d);
  return record;
}

// The edges of each rule: a date on the last day before the warning days is
// not near, today itself has not passed, MAXLEVL itself is swept.
TEST(DecideSweep, EachRuleAtItsEdges) {
  SweepRules rules;
  rules.warnDays = 14;
  rules.renewFlag = "D8";
  rules.maxLevel = 100;
  const int32_t today = 20000;
  struct Case {
    const char* what;
    uint8_t attributes;
    int16_t level;
    uint8_t flagsD;
    int32_t expiry;
    // The three answers are separate: a caller already warned is still near the date but gets no
    // second warning, and a caller who is no subscriber is warned after the date but not expired.
    bool nearDate, warn, expire;
  } cases[] = {
      {"far off", kAttrSubscriber, 50, 0, today + 15, false, false, false},
      {"first day not near", kAttrSubscriber, 50, 0, today + 14, false, false,
       false},
      {"last day near", kAttrSubscriber, 50, 0, today + 13, true, true, false},
      {"today", kAttrSubscriber, 50, 0, today, true, true, false},
      {"yesterday", kAttrSubscriber, 50, 0, today - 1, true, true, true},
      {"already warned", kAttrSubscriber, 50, 0x80, today + 3, true, false,
       false},
      {"warned and passed", kAttrSubscriber, 50, 0x80, today - 1, true, false,
       true},
      {"not a member", 0, 50, 0, today - 1, true, true, false},
      {"expired already", 0, 20, 0x80, kDayExpired, true, false, false},
      {"no date", kAttrSubscriber, 50, 0, kDayUnset, false, false, false},
      {"deleted", kAttrSubscriber | kAttrDeleted, 50, 0, today - 1, false,
       false, false},
      {"at MAXLEVL", kAttrSubscriber, 100, 0, today - 1, true, true, true},
      {"above MAXLEVL", kAttrSubscriber, 101, 0, today - 1, false, false,
       false},
  };
  for (const Case& c : cases) {
    const SweepDecision d = DecideSweep(Caller(c.attributes, c.level, c.flagsD),
                                        c.expiry, today, rules);
    EXPECT_EQ(d.nearDate, c.nearDate) << c.what;
    EXPECT_EQ(d.warn, c.warn) << c.what;
    EXPECT_EQ(d.expire, c.expire) << c.what;
    EXPECT_EQ(d.Nothing(), !c.nearDate && !c.warn && !c.expire) << c.what;
  }
  // With an empty renewFlag even a caller with all D flags set (0xFF) is warned again.
  rules.renewFlag.clear();  // no flag remembers a warning
  EXPECT_TRUE(DecideSweep(Caller(0, 20, 0xFF), today, today, rules).warn);
  // With no warning days a date that has passed still counts as near, so this member is warned and
  // expired in one sweep.
  rules.warnDays = 0;
  const SweepDecision passed =
      DecideSweep(Caller(kAttrSubscriber, 20, 0), today - 1, today, rules);
  EXPECT_TRUE(passed.nearDate && passed.warn && passed.expire);
}

// Counts the places where `what` starts. The search goes on one character further, so overlapping
// matches would count too; the message leads searched for here cannot overlap themselves.
int64_t CountOf(const std::string& text, const std::string& what) {
  int64_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos;
       at = text.find(what, at + 1)) {
    ++n;
  }
  return n;
}

// The numbers of "UPDATE today would warn N callers and expire M members".
void ForecastOf(const std::string& screen, int64_t* warn, int64_t* expire) {
  const std::string lead = "UPDATE today would warn ";
  const size_t at = screen.find(lead);
  // A failed ASSERT leaves this helper but not the test that called it, so the outputs then keep
  // the values the caller gave them.
  ASSERT_NE(at, std::string::npos) << screen;
  *warn = std::stoll(screen.substr(at + lead.size()));
  // Searched from the start of the forecast, so the same words earlier on the screen are not
  // taken. The 12 below is the length of " and expire ", and stoll stops at the first character
  // after the digits.
  const size_t and_at = screen.find(" and expire ", at);
  ASSERT_NE(and_at, std::string::npos);
  *expire = std::stoll(screen.substr(and_at + 12));
}

// A random board with no damage: the sysop and up to 11 callers, any of
// them deleted, paid, warned already, above MAXLEVL, with or without a date
// near today, in either mode, under random rules.
void WriteRandomBoard(std::mt19937* random, int32_t today,
                      platform::FakeEnv* env) {
  // Gives 0 to n - 1, both ends included. All choices draw from one generator, so adding or moving
  // a pick changes the boards that follow.
  auto pick = [random](int n) {
    return static_cast<int>(
        std::uniform_int_distribution<int>(0, n - 1)(*random));
  };
  const bool external = pick(2) == 1;
  const char* const flags[] = {"D8", "A1", ""};
  const char* const flag = flags[pick(3)];
  // WARNDAYS comes out as 0 to 20 and MAXLEVL as 0, 50 or 100.
  std::string ctl = "QBBSBBSDIR C:\\BBS\r\nLOGFILE C:\\BBS\r\nWARNDAYS " +
                    std::to_string(pick(21)) + "\r\nMAXLEVL " +
                    std::to_string(pick(3) * 50) + "\r\nREGUSERSEC 10\r\n";
  if (*flag) ctl += std::string("RENEWFLAG ") + flag + "\r\n";
  if (external) ctl += "EXTDATEDIR C:\\BBS\r\n";
  env->SetFile("KESTRAVA.CTL", ctl);
  env->SetFile("Warning.msg", "Renew soon\r\nYour date is near.\r\n");
  env->SetFile("Expired.msg", "Ended\r\nYour date has passed.\r\n");

  std::string users, dates;
  // 1 to 12 records, so the letter that ends each name runs from A to L at most.
  const int callers = 1 + pick(12);
  for (int i = 0; i < callers; ++i) {
    UserRecord record;
    std::string bytes = record.bytes();
    const std::string name = "Caller Number" + std::string(1, 'A' + i);
    bytes[0] = static_cast<char>(name.size());
    bytes.replace(1, name.size(), name);
    // Replaces the whole record, so it must come before the setters below or their changes would
    // be lost.
    record = UserRecord(bytes);
    record.set_attributes(static_cast<uint8_t>(
        (pick(6) == 0 ? kAttrDeleted : 0) | (pick(2) ? kAttrSubscriber : 0)));
    // Random bits in all four sets leave the flag D8 or A1 already set for about half the callers,
    // who then count as warned.
    for (int set = 0; set < 4; ++set) {
      record.set_flagSet(set, static_cast<uint8_t>(pick(256)));
    }
    // Levels 0 to 120 fall on both sides of each MAXLEVL that can be drawn.
    record.set_securityLevel(static_cast<int16_t>(pick(121)));
    // From 25 days before today to 34 days after, which reaches past the longest warning time of
    // 20 days.
    int32_t date = today - 25 + pick(60);
    if (pick(8) == 0) date = kDayUnset;
    if (pick(8) == 0) date = kDayExpired;
    if (!external) {
      record.set_recordExpiry(date);
    } else if (date != kDayUnset) {
      // Each date takes 4 bytes and the slot is computed after the append, so slots count from 1:
      // the first date makes the size 4 and the slot 4 / 4 = 1. A caller without a date gets no
      // slot.
      dates += platform::Fixed32Bytes(static_cast<uint32_t>(date));
      record.set_dateSlot(static_cast<int32_t>(dates.size() / 4));
    }
    users += record.bytes();
  }
  env->SetFile("C:\\BBS\\USERS.BBS", users);
  if (external) {
    env->SetFile("C:\\BBS\\KESTRAVA.DAT", dates);
    // One blank entry of 36 bytes for each date, so both files hold the same number of slots.
    env->SetFile("C:\\BBS\\ALIAS.BBS", std::string(dates.size() / 4 * 36, ' '));
  }
  env->SetFile("C:\\BBS\\MSGINFO.BBS", std::string(406, '\0'));
  for (const char* name :
       {"MSGTXT.BBS", "MSGHDR.BBS", "MSGTOIDX.BBS", "MSGIDX.BBS"}) {
    env->SetFile(std::string("C:\\BBS\\") + name, "");
  }
}

// What the board check says UPDATE would do today is what UPDATE then does.
TEST(SweepForecast, EqualsWhatUpdateThenDoes) {
  // The fixed seed gives the same boards on each run with the same standard library; the
  // distribution in pick may differ between libraries.
  std::mt19937 random(20261221);
  int32_t today;
  // Must be the same day as env.now below, since the random dates are laid around it while the
  // programs take today from the clock.
  ASSERT_TRUE(board::DateToDayNumber("03-03-1993", &today));
  int64_t warned = 0, expired = 0;
  for (int board_number = 0; board_number < 300; ++board_number) {
    platform::FakeEnv env;
    env.now = {1993, 3, 3, 14, 5, 0};
    WriteRandomBoard(&random, today, &env);
    // The check has to run before UPDATE, which changes the records the forecast is about.
    platform::FakeConsole check_console;
    // The forecast is read from the report, whatever its verdict.
    CheckBoard(&env, &check_console).IgnoreError();
    // No count can be -1, so a forecast that was not read also fails the comparisons below.
    int64_t warn = -1, expire = -1;
    ForecastOf(check_console.screen, &warn, &expire);

    // A console of its own keeps the report of the check out of the lines counted for UPDATE.
    platform::FakeConsole console;
    RunContext ctx(&env, &console);
    const platform::Status s = RunMaintenance(&ctx, "UPDATE");
    ASSERT_TRUE(s.ended()) << s.message() << "\n" << console.screen;
    EXPECT_EQ(CountOf(console.screen, "Warning msg written to: "), warn)
        << "board " << board_number << "\n"
        << check_console.screen;
    EXPECT_EQ(CountOf(console.screen, "Expired msg written to: "), expire)
        << "board " << board_number << "\n"
        << check_console.screen;
    // Summed over all boards because 0 forecast and 0 sent also match; the floors below show that
    // the comparison had something to compare.
    warned += warn;
    expired += expire;
  }
  // The boards do reach every rule.
  EXPECT_GT(warned, 100);
  EXPECT_GT(expired, 50);
}

// Stages 30, 7 and 1 with flags D1 to D3, and five days of grace with D8.
SweepRules Ladder() {
  SweepRules rules;
  rules.warnDays = 30;
  rules.renewFlag = "D1";
  rules.maxLevel = 100;
  // Ordered from the farthest stage to the nearest; SweepDecision::stage is an index into this
  // list, so 0 is the 30-day reminder and 2 the last one.
  rules.stages = {{30, "D1"}, {7, "D2"}, {1, "D3"}};
  rules.graceDays = 5;
  rules.graceFlag = "D8";
  rules.ladder = true;
  return rules;
}

// A stage of N days is reached when fewer than N days are left: 29 for the first, 6 for the
// second, 0 for the third. If several are unsent, the nearest wins and the others are skipped.
// Grace covers the 5 days after the date, so today - 5 is still in grace and today - 6 is expired.
TEST(DecideSweep, StagesAndGraceAtTheirEdges) {
  const SweepRules rules = Ladder();
  const int32_t today = 20000;
  struct Case {
    const char* what;
    uint8_t attributes;
    uint8_t flagsD;
    int32_t expiry;
    // -1 when no reminder is due.
    int stage;
    bool beginGrace, inGrace, expire;
  } cases[] = {
      {"not yet", kAttrSubscriber, 0, today + 30, -1, false, false, false},
      {"first stage", kAttrSubscriber, 0, today + 29, 0, false, false, false},
      {"first stage sent", kAttrSubscriber, 0x01, today + 8, -1, false, false,
       false},
      {"second stage", kAttrSubscriber, 0x01, today + 6, 1, false, false,
       false},
      {"a gap: the nearest", kAttrSubscriber, 0, today, 2, false, false, false},
      {"all sent", kAttrSubscriber, 0x07, today, -1, false, false, false},
      {"grace begins", kAttrSubscriber, 0x07, today - 1, -1, true, true, false},
      {"grace goes on", kAttrSubscriber, 0x87, today - 3, -1, false, true,
       false},
      {"last day of grace", kAttrSubscriber, 0x87, today - 5, -1, false, true,
       false},
      {"grace over", kAttrSubscriber, 0x87, today - 6, -1, false, false, true},
      {"not a member: no grace", 0, 0x07, today - 1, -1, false, false, false},
      // Found past the date with no reminder sent (nights without a
      // sweep): no "ends in a few days", only grace or the expiry.
      {"past the date, unreminded: grace", kAttrSubscriber, 0, today - 1, -1,
       true, true, false},
      {"past grace, unreminded: expired", kAttrSubscriber, 0, today - 9, -1,
       false, false, true},
  };
  for (const Case& c : cases) {
    const SweepDecision d =
        DecideSweep(Caller(c.attributes, 50, c.flagsD), c.expiry, today, rules);
    EXPECT_EQ(d.stage, c.stage) << c.what;
    // Under stages, a warning is due exactly when a stage was chosen.
    EXPECT_EQ(d.warn, c.stage >= 0) << c.what;
    EXPECT_EQ(d.beginGrace, c.beginGrace) << c.what;
    EXPECT_EQ(d.inGrace, c.inGrace) << c.what;
    EXPECT_EQ(d.expire, c.expire) << c.what;
    if (c.inGrace) {
      // The last day is counted from the expiry, not from the sweep that began the grace: expiry
      // 19995 gives 20000, which is today.
      EXPECT_EQ(d.lastGraceDay, c.expiry + 5) << c.what;
    }
  }
}

// The calls work on one record in turn, so each expected flag value builds on the one before.
TEST(DecideSweep, TheRecordChangesOfAReminderAndAnExpiry) {
  const SweepRules rules = Ladder();
  UserRecord record = Caller(kAttrSubscriber, 50, 0);
  // 3 days are left: fewer than 7 but not fewer than 1, so the second stage is due although the
  // first was never sent.
  const SweepDecision d = DecideSweep(record, 20003, 20000, rules);
  ASSERT_EQ(d.stage, 1);
  MarkReminded(d, rules, &record);
  // D3 stays clear, so the 1-day reminder can still be sent.
  EXPECT_EQ(record.flagSet(3), 0x03);  // its own flag and the farther one
  MarkGrace(rules, &record);
  EXPECT_EQ(record.flagSet(3), 0x83);
  // Clears D8 and the subscriber attribute but leaves the reminder flags D1 and D2 set.
  TakeBackPrivileges(rules, &record);
  EXPECT_EQ(record.flagSet(3), 0x03);  // no longer in grace
  EXPECT_FALSE(record.HasAttribute(kAttrSubscriber));
}

}  // namespace
}  // namespace maint
