// SPDX-License-Identifier: MIT
#include "board/elebbs_user_record.h"

#include <gtest/gtest.h>

#include "board/calendar.h"

namespace board::ele {
namespace {

// A date that does not convert is reported with its text, but the test goes on, as EXPECT_TRUE
// does not stop it.
int32_t Day(const char* date) {
  int32_t day = 0;
  EXPECT_TRUE(DateToDayNumber(date, &day)) << date;
  return day;
}

// Two-digit years cover 1980 to 2079, so "79" means 2079; the days just outside that range, and
// the special values, give an empty text.
TEST(EleSubDate, DayNumbersAsEleBbsWritesThem) {
  const struct {
    int32_t day;
    const char* text;
  } cases[] = {
      {Day("03-01-2026"), "03-01-26"},
      {Day("12-31-1999"), "12-31-99"},
      {Day("01-01-1980"), "01-01-80"},
      {Day("12-31-2079"), "12-31-79"},
      {Day("12-31-1979"), ""},
      {Day("01-01-2080"), ""},
      {kDayUnset, ""},
      {kDayExpired, ""},
      {kDayPermanent, ""},
      {kDayPermanent + 30, ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(SubDateText(c.day), c.text) << c.day;
    int32_t back = 0;
    // An empty text stands for many days, so only real dates are parsed back.
    if (*c.text != '\0') {
      ASSERT_TRUE(ParseSubDate(c.text, &back)) << c.text;
      EXPECT_EQ(back, c.day) << c.text;
    }
  }
}

TEST(EleSubDate, OnlyEightCharacterDatesParse) {
  int32_t day = 0;
  for (const char* text : {"", "3-1-26", "13-01-26", "03-00-26", "03/01/26",
                           "0A-01-26", "03-01-2026"}) {
    EXPECT_FALSE(ParseSubDate(text, &day)) << text;
  }
}

TEST(EleText, StringFieldsKeepThePlacesPastTheirLength) {
  std::string record(kUserRecordSize, 'z');
  SetText(&record, kSubDate, "03-01-26");
  EXPECT_EQ(Text(record, kSubDate), "03-01-26");
  SetText(&record, kSubDate, "");
  EXPECT_EQ(Text(record, kSubDate), "");
  // Emptying the field changes its length byte alone; the old characters stay behind it.
  EXPECT_EQ(record.substr(kSubDate.offset + 1, 8), "03-01-26");
  // The filler just past the field shows that neither write ran over its end.
  EXPECT_EQ(record[kSubDate.end()], 'z');
}

}  // namespace
}  // namespace board::ele
