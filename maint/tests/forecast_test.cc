// SPDX-License-Identifier: MIT
#include "maint/sweep/forecast.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "board/calendar.h"
#include "board/user_record.h"
#include "maint/sweep/sweep_decision.h"

namespace maint {
namespace {

using board::kAttrDeleted;
using board::kAttrSubscriber;
using board::UserRecord;

// The oracle: every night's sweep over every caller, as the sweeps of
// those nights would run them.
std::vector<ForecastRow> EveryNightOverEveryCaller(
    std::vector<ForecastCaller> callers, const SweepRules& rules, int32_t today,
    int nights, bool grace_notice) {
  // The order of the rows is part of the result: by night, then by the callers' place in the list,
  // then reminder, grace and expired.
  std::vector<ForecastRow> rows;
  for (int k = 0; k < nights; ++k) {
    const int32_t night = today + k;
    for (ForecastCaller& c : callers) {
      // The record and expiry are as the earlier nights left them, so the marks made below feed
      // the next night's decision. The callers came by value, so these changes stay in this copy.
      const SweepDecision d = DecideSweep(c.record, c.expiry, night, rules);
      auto row = [&](ForecastRow::Sends sends) {
        ForecastRow r;
        r.night = night;
        r.recordNumber = c.recordNumber;
        r.name = board::RecordName(c.record);
        r.sends = sends;
        r.stageDays = d.stageDays;
        rows.push_back(std::move(r));
      };
      if (d.warn) {
        row(ForecastRow::Sends::kReminder);
        MarkReminded(d, rules, &c.record);
      }
      if (d.beginGrace) {
        // The setting drops only the row. The grace mark is made either way, since the later
        // nights depend on it.
        if (grace_notice) row(ForecastRow::Sends::kGrace);
        MarkGrace(rules, &c.record);
      }
      if (d.expire) {
        row(ForecastRow::Sends::kExpired);
        TakeBackPrivileges(rules, &c.record);
        // The expiry is kept beside the record, and TakeBackPrivileges gets only the record, so
        // the date has to be changed here.
        c.expiry = board::kDayExpired;
      }
    }
  }
  return rows;
}

// One line of text per row, so a single comparison covers the order, the count and the listed
// fields, and a failure prints rows that can be read.
std::string Shown(const std::vector<ForecastRow>& rows) {
  std::string text;
  for (const ForecastRow& r : rows) {
    text += std::to_string(r.night) + " " + std::to_string(r.recordNumber) +
            " " + r.name + " " + r.SendsWord() + " " +
            std::to_string(r.stageDays) + "\n";
  }
  return text;
}

// Random rules (one warning or a ladder, flags shared, missing or their
// own, grace or none, REGUSERSEC above or below MAXLEVL) and random
// callers with dates around today: the rows computed caller by caller are
// the rows of every night's sweep, in the same order.
TEST(ForecastNights, EqualsEveryNightsSweep) {
  // A fixed seed repeats the same boards on each run, so a failing board number can be run again.
  std::mt19937 random(20270115);
  // Gives 0 to n - 1, so n must be at least 1.
  auto pick = [&random](int n) {
    return std::uniform_int_distribution<int>(0, n - 1)(random);
  };
  const char* const flags[] = {"D1", "D2", "D3", "A8", ""};
  const int32_t today = 20000;
  int64_t reminders = 0, graces = 0, expiries = 0;
  for (int board_number = 0; board_number < 400; ++board_number) {
    SweepRules rules;
    // From -5 to 34, so zero and negative warning days occur too.
    rules.warnDays = static_cast<int16_t>(pick(40) - 5);
    rules.renewFlag = flags[pick(5)];
    rules.maxLevel = static_cast<int16_t>(pick(3) * 50);
    rules.regUserSec = static_cast<int16_t>(pick(2) == 0 ? 10 : 200);
    const int stages = pick(4);
    for (int i = 0; i < stages; ++i) {
      // Each stage has its own band of ten days: 31 to 40, then 21 to 30, then 11 to 20. The
      // stages therefore always descend and never share a day.
      rules.stages.push_back(
          {static_cast<int16_t>(40 - 10 * i - pick(10)), flags[pick(5)]});
    }
    // From -2 to 5; only a value above zero turns the ladder on below.
    rules.graceDays = static_cast<int16_t>(pick(8) - 2);
    rules.graceFlag = flags[pick(5)];
    rules.ladder = stages > 1 || rules.graceDays > 0;
    const bool grace_notice = pick(2) == 1;
    const int nights = 1 + pick(70);

    std::vector<ForecastCaller> callers;
    // From 0 to 14 callers, so an empty board is tried as well.
    const int count = pick(15);
    for (int i = 0; i < count; ++i) {
      ForecastCaller c;
      std::string bytes = c.record.bytes();
      const std::string name = "Caller " + std::string(1, 'A' + i);
      // The first byte holds the length of the name and the text follows it. Replacing as many
      // bytes as are put in keeps the record's size.
      bytes[0] = static_cast<char>(name.size());
      bytes.replace(1, name.size(), name);
      c.record = UserRecord(bytes);
      c.record.set_attributes(
          static_cast<uint8_t>((pick(8) == 0 ? kAttrDeleted : 0) |
                               (pick(4) != 0 ? kAttrSubscriber : 0)));
      for (int set = 0; set < 4; ++set) {
        c.record.set_flagSet(
            set, static_cast<uint8_t>(pick(4) == 0 ? pick(256) : 0));
      }
      c.record.set_securityLevel(static_cast<int16_t>(pick(121)));
      // From 30 days before today to 89 after it. With 1 to 70 nights, some dates fall inside the
      // forecast and others beyond it.
      c.expiry = today - 30 + pick(120);
      if (pick(10) == 0) c.expiry = board::kDayExpired;
      // Drawn after the expired case, so unset wins when both come up.
      if (pick(10) == 0) c.expiry = board::kDayUnset;
      c.recordNumber = 2 + i;
      callers.push_back(c);
    }
    // The oracle works on its own copy, so ForecastNights below starts from the same untouched
    // callers.
    const std::vector<ForecastRow> expected =
        EveryNightOverEveryCaller(callers, rules, today, nights, grace_notice);
    ASSERT_EQ(
        Shown(ForecastNights(callers, rules, today, nights, grace_notice)),
        Shown(expected))
        << "board " << board_number;
    for (const ForecastRow& r : expected) {
      reminders += r.sends == ForecastRow::Sends::kReminder;
      graces += r.sends == ForecastRow::Sends::kGrace;
      expiries += r.sends == ForecastRow::Sends::kExpired;
    }
  }
  // The boards do reach every kind of row.
  EXPECT_GT(reminders, 500);
  EXPECT_GT(graces, 50);
  EXPECT_GT(expiries, 100);
}

}  // namespace
}  // namespace maint
