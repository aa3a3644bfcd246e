// SPDX-License-Identifier: MIT
#include "board/calendar.h"

#include <gtest/gtest.h>

#include <cstdio>

namespace board {
namespace {

// Pins the day-number calendar to known dates, checks that text and number convert back and forth,
// and compares the door's own conversion with it. Several tests go through Day, which turns a text
// into its number and records a failure, without stopping the test, when the text is refused. The
// expected values follow a calendar that gives 1900 a February 29 and puts day 0 on 01-04-1600.
int32_t Day(const std::string& text) {
  int32_t n = 0;
  EXPECT_TRUE(DateToDayNumber(text, &n)) << text;
  return n;
}

// The numbers can be rechecked by hand: 1600 to 1990 is 391 years of 365 days plus 98 leap days,
// less 3 because day 0 is January 4, which makes 142810 for 01-01-1991.
TEST(Calendar, WorkedValuesBothWays) {
  struct Case {
    const char* text;
    int32_t number;
    const char* back;
  } cases[] = {
      {"12-31-1990", 142809, "12-31-1990"},
      {"01-01-1991", 142810, "01-01-1991"},
      {"02-28-1991", 142868, "02-28-1991"},
      {"3/1/91", 142869, "03-01-1991"},
      {"02-29-1992", 143234, "02-29-1992"},
      {"03-01-1992", 143235, "03-01-1992"},
      {"12-31-1999", 146096, "12-31-1999"},
      {"01-01-2000", 146097, "01-01-2000"},
      {"01-31-1991", 142840, "01-31-1991"},
      {"02-01-1991", 142841, "02-01-1991"},
      {"01-04-1600", 0, "01-04-1600"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Day(c.text), c.number) << c.text;
    EXPECT_EQ(DayNumberToDate(c.number), c.back) << c.number;
  }
}

TEST(Calendar, EdgeCases) {
  EXPECT_EQ(DayNumberToDate(142811), "01-02-1991");
  EXPECT_EQ(DayNumberToDate(142812), "01-03-1991");
  EXPECT_EQ(Day("02-29-1900"), Day("02-28-1900") + 1);
  EXPECT_EQ(Day("03-01-1900"), Day("02-29-1900") + 1);
  EXPECT_EQ(DayNumberToDate(Day("02-29-1900")), "02-29-1900");
  EXPECT_EQ(Day("12/31/91"), Day("12-31-1991"));
  EXPECT_EQ(Day("3/1-91"), 142869);
  // A two-digit year counts from 1900, so 05 is 1905, while three digits stand as given: 991 stays
  // 991.
  EXPECT_EQ(DayNumberToDate(Day("1-5-05")), "01-05-1905");
  EXPECT_EQ(DayNumberToDate(Day("1-5-991")), "01-05-991");
  // Day is not checked against the month.
  EXPECT_EQ(Day("02-30-1991"), Day("03-02-1991"));
  EXPECT_EQ(DayNumberToDate(-2), "01-02-1600");
}

TEST(Calendar, InvalidTexts) {
  int32_t n;
  for (const char* text : {"12311991", "12-311991", "13-01-1991", "0-1-1991",
                           "", "/", "1-1-99999999999999"}) {
    EXPECT_FALSE(DateToDayNumber(text, &n)) << text;
  }
}

TEST(Calendar, RoundTripEveryDayOf1901To2099) {
  int32_t first = Day("01-01-1901");
  int32_t last = Day("12-31-2099");
  for (int32_t n = first; n <= last; ++n) {
    // The fatal check ends the loop at the first mismatch instead of reporting thousands of days.
    ASSERT_EQ(Day(DayNumberToDate(n)), n);
  }
}

TEST(Calendar, ExtremeNumbersStillNameAMonthAndDay) {
  for (int32_t n : {INT32_MIN, INT32_MIN + 1, -1461 * 4, -366, 365, 366,
                    INT32_MAX - 1, INT32_MAX}) {
    int month = 0, day = 0;
    std::string shown = DayNumberToDate(n);
    ASSERT_EQ(std::sscanf(shown.c_str(), "%d-%d-", &month, &day), 2) << n;
    EXPECT_TRUE(month >= 1 && month <= 12 && day >= 1 && day <= 31)
        << n << " " << shown;
  }
}

// The door's conversion names the calendar's day for every number from 366
// on, and in 1600 the days the door has always shown.
TEST(DoorCalendar, AgreesWithTheCalendarFrom1601) {
  for (int32_t n = 366; n <= 1000000; ++n) {
    const DateParts door = DoorDayNumberToDateParts(n);
    const DateParts calendar = DayNumberToDateParts(n);
    ASSERT_EQ(door.month, calendar.month) << n;
    ASSERT_EQ(door.day, calendar.day) << n;
    ASSERT_EQ(door.year, calendar.year) << n;
  }
  // Here the door runs one day behind the calendar: number 0 is January 3 for the door and January
  // 4 for DayNumberToDate, so swapping one conversion for the other would change these dates.
  const struct {
    int32_t n;
    int64_t month, day, year;
  } kIn1600[] = {{0, 1, 3, 1600}, {-1, 1, 2, 1600}};
  for (const auto& c : kIn1600) {
    const DateParts door = DoorDayNumberToDateParts(c.n);
    EXPECT_EQ(door.month, c.month) << c.n;
    EXPECT_EQ(door.day, c.day) << c.n;
    EXPECT_EQ(door.year, c.year) << c.n;
  }
  EXPECT_EQ(DayNumberToDate(0), "01-04-1600");
}

}  // namespace
}  // namespace board
