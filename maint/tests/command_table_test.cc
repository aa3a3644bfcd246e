#include "maint/commands/command_table.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace maint {
namespace {

TEST(CommandTableTest, WordOneNamesExactlyOneCommand) {
  const auto& table = CommandTable();
  ASSERT_EQ(table.size(), 4u);
  const struct {
    const char* word;
    int entry;  // -1: no command
  } cases[] = {
      {"*1", 0},     {"*5", 0},     {"UPDATE", 1},        {"STATS", 2},
      {"STATSSUBONLY", 3}, {"*0", -1}, {"*6", -1},        {"*", -1},
      {"*12", -1},   {"STAT", -1},  {"UPDATES", -1},      {"update", -1},
      {"", -1},      {"STATSSUB", -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.word);
    const CommandEntry* entry = FindCommand(c.word);
    if (c.entry < 0) {
      EXPECT_EQ(entry, nullptr);
    } else {
      EXPECT_EQ(entry, &table[c.entry]);
    }
  }
}

TEST(CommandTableTest, UsageScreenFromTheTable) {
  const std::vector<std::string> expected = {
      "",
      "To enter user data use the following format:",
      "",
      "    KESTRAVA *[?] USERNAME [+][-][# of days] or [date] or [NOEXP]",
      "            (Add or update user)",
      "            (? = upgrade level 1-5) ",
      "",
      "    KESTRAVA UPDATE",
      "            (Check for expired users)",
      "",
      "    KESTRAVA STATS [deflt = SCRN] [LPT1:] [FILENAME] [* Username]",
      "            (Print list of all users and expiration dates, if any)",
      "",
      "    KESTRAVA STATSSUBONLY [deflt = SCRN] [LPT1:] [FILENAME] [* Username]",
      "            (Print list of subscribers only and expiration dates)",
  };
  EXPECT_EQ(UsageLines(), expected);
}

}  // namespace
}  // namespace maint
