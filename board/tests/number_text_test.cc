// SPDX-License-Identifier: MIT
#include "board/number_text.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace board {
namespace {

// Checks how numbers are read from the front of a text and how they are rounded and clamped.
// Reading stops at the first character that cannot continue the number, so "1e3" gives 1, and a
// text without a number gives 0.
TEST(NumberText, LeadingNumberAndRounding) {
  struct Case {
    const char* text;
    double value;
  } cases[] = {{"30", 30}, {"+30", 30}, {"-7", -7},   {"  12x", 12},
               {"ABC", 0}, {"", 0},     {"2.5", 2.5}, {".5", 0.5},
               {"-", 0},   {"1e3", 1},  {"12-31", 12}};
  for (const Case& c : cases) {
    EXPECT_DOUBLE_EQ(LeadingNumber(c.text), c.value) << c.text;
  }
  EXPECT_EQ(RoundHalfEven(2.5), 2);
  EXPECT_EQ(RoundHalfEven(3.5), 4);
  EXPECT_EQ(RoundHalfEven(-2.5), -2);
  EXPECT_EQ(RoundHalfEven(2.6), 3);
}

TEST(NumberText, ClampToInt16) {
  EXPECT_EQ(ClampToInt16(40000), 32767);
  EXPECT_EQ(ClampToInt16(-40000), -32768);
  EXPECT_EQ(ClampToInt16(-5), -5);
  // Values beyond 64 bits stop at the nearest limit.
  EXPECT_EQ(RoundHalfEven(1e30), INT64_MAX);
  EXPECT_EQ(RoundHalfEven(-1e30), INT64_MIN);
}

}  // namespace
}  // namespace board
