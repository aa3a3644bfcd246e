// SPDX-License-Identifier: MIT
#include "maint/commands/date_argument.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "board/calendar.h"

namespace maint {
namespace {

// Builds expected day numbers through the board's own calendar, so those table rows check that the
// parser agrees with it. A date the calendar refuses fails the test but does not stop it.
int32_t Day(int month, int day, int year) {
  board::DateParts parts;
  parts.month = month;
  parts.day = day;
  parts.year = year;
  int32_t n = 0;
  EXPECT_TRUE(board::DateToDayNumber(parts, &n));
  return n;
}

TEST(ParseDateArgumentTest, AcceptedForms) {
  using Kind = DateArgument::Kind;
  // Only the field that matches the row's kind is compared, and the zeros in the others are
  // filler. Digit strings too long for 64 bits must end at plus or minus kMaxDays rather than wrap
  // or be refused.
  const struct {
    const char* text;
    Kind kind;
    int64_t days;
    int32_t day_number;
  } cases[] = {
      {"+30", Kind::kDays, 30, 0},
      {"30", Kind::kDays, 30, 0},
      {"-7", Kind::kDays, -7, 0},
      {"0", Kind::kDays, 0, 0},
      {"-0", Kind::kDays, 0, 0},
      {"007", Kind::kDays, 7, 0},
      {"99999999999999999999999", Kind::kDays, kMaxDays, 0},
      {"-99999999999999999999999", Kind::kDays, -kMaxDays, 0},
      {"3/1/91", Kind::kDate, 0, 142869},
      {"03/01/1991", Kind::kDate, 0, 142869},
      {"1/5/05", Kind::kDate, 0, Day(1, 5, 1905)},  // two digits: 19yy
      {"12/31/1999", Kind::kDate, 0, 146096},
      {"2/29/1992", Kind::kDate, 0, 143234},
      {"2/29/2000", Kind::kDate, 0, Day(2, 29, 2000)},
      {"12/31/2099", Kind::kDate, 0, Day(12, 31, 2099)},
      {"NOEXP", Kind::kPermanent, 0, 0},
      {"noexp", Kind::kPermanent, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    DateArgument argument;
    // A failed parse ends the whole test here, since the fields compared below would mean nothing.
    ASSERT_TRUE(ParseDateArgument(c.text, &argument));
    EXPECT_EQ(argument.kind, c.kind);
    if (c.kind == Kind::kDays) {
      EXPECT_EQ(argument.days, c.days);
    }
    if (c.kind == Kind::kDate) {
      EXPECT_EQ(argument.dayNumber, c.day_number);
    }
  }
}

TEST(ParseDateArgumentTest, EverythingElseIsRefused) {
  // The year takes two or four digits, so 1/5/5 and 12/31/993 fail. 2/29/00 is read as 1900, which
  // is no leap year, while 2/29/2000 is accepted above.
  for (const char* text :
       {"",           "+",          "-",           "+-3",
        "--3",        "5x",         "x5",          "2.5",
        "1e3",        "abc",        " 30",         "30 ",
        "2027-01-01", "31.12.2027", "12-31-1993",  "3/1-94",
        "02/30/2027", "2/29/1900",  "2/29/00",     "2/29/2100",
        "4/31/1993",  "13/1/1993",  "0/1/1993",    "1/0/1993",
        "1/1/0000",   "12/31",      "/",           "//",
        "1/5/5",      "12/31/993",  "12/31/19933", "111/1/1993",
        "1/111/1993", "+3/1/91",    "3/1/91/",     "NOEXP1",
        "NOEXPIRE",   "\t30"}) {
    SCOPED_TRACE(text);
    DateArgument argument;
    EXPECT_FALSE(ParseDateArgument(text, &argument));
  }
}

TEST(ComputeNewDateTest, CountsFromTheStoredDateOrToday) {
  // This is the day number of 3/1/1991, as in the table above.
  constexpr int32_t kToday = 142869;
  DateArgument plus30;
  ASSERT_TRUE(ParseDateArgument("+30", &plus30));
  int32_t result = 0;
  ASSERT_EQ(ComputeNewDate(plus30, 142000, kToday, &result), NewDate::kValid);
  EXPECT_EQ(result, 142030);
  // A stored date of 0 means none, so the count starts from today: 142869 + 30 = 142899.
  ASSERT_EQ(ComputeNewDate(plus30, 0, kToday, &result), NewDate::kValid);
  EXPECT_EQ(result, kToday + 30);

  DateArgument date;
  ASSERT_TRUE(ParseDateArgument("12/31/1999", &date));
  // An absolute date replaces the stored one, so 142000 plays no part in the result.
  ASSERT_EQ(ComputeNewDate(date, 142000, kToday, &result), NewDate::kValid);
  EXPECT_EQ(result, 146096);

  // Offsets that leave the range of dates are reported by direction, not as a wrapped day number.
  DateArgument huge;
  ASSERT_TRUE(ParseDateArgument("+99999999999", &huge));
  EXPECT_EQ(ComputeNewDate(huge, 0, kToday, &result), NewDate::kBeyondAnyDate);
  ASSERT_TRUE(ParseDateArgument("-99999999999", &huge));
  EXPECT_EQ(ComputeNewDate(huge, 0, kToday, &result), NewDate::kBeforeAnyDate);
}

// Just -1 and 200001 are turned into 0 here. The neighbouring 200000, the larger 999999 and the
// negative -7 pass through unchanged, so a plain range test would not do.
TEST(NormalizeExistingTest, NoDateCountsAsZero) {
  EXPECT_EQ(NormalizeExisting(-1), 0);
  EXPECT_EQ(NormalizeExisting(200001), 0);
  EXPECT_EQ(NormalizeExisting(200000), 200000);
  EXPECT_EQ(NormalizeExisting(999999), 999999);
  EXPECT_EQ(NormalizeExisting(-7), -7);
}

}  // namespace
}  // namespace maint
