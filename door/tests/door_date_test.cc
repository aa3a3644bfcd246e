// SPDX-License-Identifier: MIT
#include "door/door_date.h"

#include <gtest/gtest.h>

namespace door {
namespace {

// Neighbouring numbers pin the turns of the calendar: 142868 and 142869 step from 2/28 to 3/1 in
// 1991, while in leap year 1992 2/29 takes 143234 and pushes 3/1 to 143235. Month and day carry no
// leading zero.
TEST(DoorDateTextTest, WorkedValues) {
  const struct {
    int32_t day_number;
    const char* text;
  } kCases[] = {
      {142809, "12/31/1990"}, {142810, "1/1/1991"},  {142811, "1/2/1991"},
      {142812, "1/3/1991"},   {142868, "2/28/1991"}, {142869, "3/1/1991"},
      {143234, "2/29/1992"},  {143235, "3/1/1992"},  {143249, "3/15/1992"},
      {146096, "12/31/1999"}, {146097, "1/1/2000"},  {999999, "11/9/4337"},
      {0, "1/3/1600"},        {-1, "1/2/1600"},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(DoorDateText(c.day_number), c.text) << c.day_number;
  }
}

TEST(DoorDateTextTest, NumbersKeepTheirFirstFourCharacters) {
  // Year 1600 + 5879609 for the largest DayNumber: cut to "5881".
  const std::string text = DoorDateText(2147483647);
  EXPECT_EQ(text.substr(text.rfind('/') + 1), "5881");
  // Three numbers of at most four characters and two slashes: 4 + 1 + 4 + 1 + 4 = 14.
  EXPECT_LE(text.size(), 14u);
}

}  // namespace
}  // namespace door
