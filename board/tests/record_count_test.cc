// SPDX-License-Identifier: MIT
#include "board/record_count.h"

#include <gtest/gtest.h>

#include "board/date_file.h"

namespace board {
namespace {

TEST(RoundedRecordCount, HalvesGoToTheEvenCount) {
  struct Case {
    uint64_t length, record_size, count;
  };
  const Case cases[] = {
      {0, 187, 0},   {186, 187, 1}, {187, 187, 1}, {93, 187, 0},
      {94, 187, 1},  {128, 256, 0}, {384, 256, 2}, {640, 256, 2},
      {129, 256, 1}, {255, 3, 85},  {256, 3, 85},  {257, 3, 86},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(RoundedRecordCount(c.length, c.record_size), c.count)
        << c.length << " / " << c.record_size;
  }
}

// A torn last record of ALIAS.BBS: 1.5 records are taken as 2, 2.5 as 2,
// 3.5 as 4, so the next slot is the count the host's rounding gives, plus 1.
TEST(NextDateSlot, CountsTheAliasFileAsTheHostRoundsIt) {
  struct Case {
    uint64_t length;
    int64_t next;
  };
  const Case cases[] = {
      {0, 1},  {17, 1}, {18, 2}, {19, 2},  {36, 2},  {54, 2},
      {55, 3}, {72, 3}, {90, 4}, {126, 4}, {127, 5}, {32767 * 36, 32768},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(NextDateSlot(c.length), c.next) << c.length;
  }
}

}  // namespace
}  // namespace board
