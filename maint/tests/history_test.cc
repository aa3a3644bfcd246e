// SPDX-License-Identifier: MIT
#include "maint/records/history.h"

#include <string>
#include <vector>

#include "gtest/gtest.h"

namespace maint {
namespace {

TEST(FormatTableTest, ColumnsByCharactersNotBytes) {
  const std::vector<std::vector<std::string>> rows = {
      {"Name", "Note"}, {"Ren\xC3\xA9", "x"}, {"Al", ""}};
  EXPECT_EQ(FormatTable(rows, true),
            "Name  Note\n"
            "Ren\xC3\xA9  x\n"
            "Al\n");
  EXPECT_EQ(FormatTable(rows, false),
            "Name  Note\n"
            "Ren?  x\n"
            "Al\n");
}

// A hand-edited ledger may hold anything: nothing of it acts on the
// terminal.
TEST(FormatTableTest, ControlCodesNeverReachTheTerminal) {
  const std::vector<std::vector<std::string>> rows = {{"a\x1b[2Jb",
                                                       "\xC2\x9B"
                                                       "c",
                                                       "\x7f\xC2\xA0"}};
  EXPECT_EQ(FormatTable(rows, true), "a?[2Jb  ?c  ?\xC2\xA0\n");
  // A stray continuation byte is no character of its own.
  EXPECT_EQ(FormatTable({{"\x80z"}}, true), "?z\n");
}

}  // namespace
}  // namespace maint
