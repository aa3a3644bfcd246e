// SPDX-License-Identifier: MIT
#include "board/ascii_upper.h"

#include <gtest/gtest.h>

namespace board {
namespace {

// Only a to z change; code page 437's accented letters keep their case.
TEST(AsciiUpper, OnlyAToZChange) {
  EXPECT_EQ(AsciiUpper("john smith 1-2"), "JOHN SMITH 1-2");
  EXPECT_EQ(AsciiUpper("az{`@["), "AZ{`@[");
  EXPECT_EQ(AsciiUpper("r\x82sum\x82 \x84"), "R\x82SUM\x82 \x84");
  EXPECT_EQ(AsciiUpper(""), "");
}

}  // namespace
}  // namespace board
