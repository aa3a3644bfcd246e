// SPDX-License-Identifier: MIT
#include "board/member_file.h"

#include <gtest/gtest.h>

namespace board::member {
namespace {

TEST(MemberFile, FindsTheDateKeptForAName) {
  const std::string file = Record("ADA MEMBER", 150000) +
                           Record("JOHN SMITH", 150010) +
                           Record("ADA MEMBER", 150020) +
                           Record("TORN", 150030).substr(0, kRecordSize - 1);
  const struct {
    const char* name;
    bool found;
    int32_t day;
  } cases[] = {
      // The later of two records of one name counts, as kestrava reads it.
      {"ADA MEMBER", true, 150020},
      {"JOHN SMITH", true, 150010},
      // A torn last record is none; so is a name nobody has.
      {"TORN", false, 0},
      {"MARA QUILL", false, 0},
      // The key is the whole name, not a part of it.
      {"JOHN", false, 0},
  };
  for (const auto& c : cases) {
    int32_t day = 0;
    EXPECT_EQ(FindDay(file, c.name, &day), c.found) << c.name;
    EXPECT_EQ(day, c.day) << c.name;
  }
}

TEST(MemberFile, KeysAreUpperCasedAndCutToTheNamesPlaces) {
  EXPECT_EQ(Key("John Smith"), "JOHN SMITH");
  const std::string long_name(40, 'x');
  EXPECT_EQ(Key(long_name), std::string(kNamePlaces, 'X'));
  int32_t day = 0;
  EXPECT_TRUE(FindDay(Record(Key(long_name), 7), Key(long_name), &day));
  EXPECT_EQ(day, 7);
}

}  // namespace
}  // namespace board::member
