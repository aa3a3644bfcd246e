#include "board/record_count.h"

#include <gtest/gtest.h>

namespace board {
namespace {

TEST(RoundedRecordCount, HalvesGoToTheEvenCount) {
  struct Case {
    uint64_t length, record_size, count;
  };
  const Case cases[] = {
      {0, 187, 0},    {186, 187, 1},  {187, 187, 1},  {93, 187, 0},
      {94, 187, 1},   {128, 256, 0},  {384, 256, 2},  {640, 256, 2},
      {129, 256, 1},  {255, 3, 85},   {256, 3, 85},   {257, 3, 86},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(RoundedRecordCount(c.length, c.record_size), c.count)
        << c.length << " / " << c.record_size;
  }
}

}  // namespace
}  // namespace board
