// SPDX-License-Identifier: MIT
#include "maint/commands/sweep_summary.h"

#include <gtest/gtest.h>

#include <string>

#include "board/calendar.h"

namespace maint {
namespace {

// Joins the text blocks, which start at slot 1 because slot 0 holds the subject. Every block but
// the last must be full at 255 characters, so a line may run across two blocks and can only be
// checked after joining.
std::string Text(const MessageTemplate& notice) {
  std::string running;
  for (int block = 1; block <= notice.blockCount; ++block) {
    EXPECT_LE(notice.slots[block].size(), 255u);
    if (block < notice.blockCount) {
      EXPECT_EQ(notice.slots[block].size(), 255u);
    }
    running += notice.slots[block];
  }
  return running;
}

TEST(SweepSummary, SubjectCountsAndOneLinePerCaller) {
  int32_t today;
  ASSERT_TRUE(board::DateToDayNumber("12-21-2026", &today));
  SweepSummary summary;
  EXPECT_TRUE(summary.empty());
  summary.Add({"Ann Lee", today + 7, true, 7, true, false, false});
  summary.Add({"Bob Ray", today - 1, true, 1, true, true, false});
  summary.Add({"Cy Fox", today - 5, false, 0, false, false, true});
  // Nothing happened to this caller, so the entry adds neither a line nor a count.
  summary.Add({"Nobody", today, false, 0, false, false, false});
  MessageTemplate notice = summary.Notice(today);
  // Bob Ray counts twice, as reminded and as in grace, so the numbers add up to four for three
  // callers.
  EXPECT_EQ(notice.slots[0],
            "Memberships 12-21-2026: 2 reminded, 1 in grace, 1 expired");
  EXPECT_EQ(Text(notice),
            "Ann Lee                             reminder (7 days)       "
            "12-28-2026\r\n"
            "Bob Ray                             reminder (1 day), grace "
            "12-20-2026\r\n"
            "Cy Fox                              expired                 "
            "12-16-2026\r\n"
            "\r\n---  Tollivar v0.20 by Orvendel");
}

TEST(SweepSummary, ALongListEndsWithHowManyMore) {
  SweepSummary summary;
  for (int i = 0; i < 1200; ++i) {  // past what the summary keeps
    summary.Add(
        {"Caller " + std::to_string(i), 150000, false, 0, false, false, true});
  }
  MessageTemplate notice = summary.Notice(150000);
  EXPECT_EQ(notice.blockCount, 50);
  // The footer takes 33 characters and the line "and 1024 more" 15 with its line end. That leaves
  // 12702 of the 12750 in 50 blocks, room for 176 whole lines: Caller 0 to Caller 175.
  const std::string text = Text(notice);
  // Each line is 36 + 24 + 10 + 2 characters.
  const size_t shown = (50 * 255 - 33 - 15) / 72;
  // The blank after the number ends it, so a longer number with the same first digits cannot
  // match.
  EXPECT_NE(text.find("Caller " + std::to_string(shown - 1) + " "),
            std::string::npos);
  EXPECT_EQ(text.find("Caller " + std::to_string(shown) + " "),
            std::string::npos);
  // The remainder is taken from all 1200 callers added, including those whose entries were not
  // kept.
  EXPECT_TRUE(text.ends_with("and " + std::to_string(1200 - shown) +
                             " more\r\n\r\n---  Tollivar v0.20 by Orvendel"));
}

TEST(SweepSummary, TheSysopsNameField) {
  // The field is 36 bytes: a length byte and 35 places filled up with blanks. A longer name is cut
  // to 35, and the length byte 0x23 gives the cut length, not 40.
  EXPECT_EQ(NameFieldOf("Sy Op"), "\x05Sy Op" + std::string(30, ' '));
  EXPECT_EQ(NameFieldOf(std::string(40, 'n')), "\x23" + std::string(35, 'n'));
}

}  // namespace
}  // namespace maint
