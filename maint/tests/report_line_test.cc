// SPDX-License-Identifier: MIT
#include "maint/commands/report_line.h"

#include <cstdint>
#include <limits>
#include <string>

#include "board/calendar.h"
#include "gtest/gtest.h"

namespace maint {

using board::UserRecord;

namespace {

using board::kDayExpired;
using board::kDayPermanent;
using board::kDayUnset;
using board::kUserRecordSize;

constexpr int32_t kToday = 142869;  // 03-01-1991

TEST(StateTextTest, ValuesAtTheEdges) {
  const int32_t lowest = std::numeric_limits<int32_t>::min();
  const int32_t highest = std::numeric_limits<int32_t>::max();
  EXPECT_EQ(StateText(highest, kToday), "NEW USER -- NO EXPIRATION DATE");
  EXPECT_EQ(StateText(1000000, kToday), "NEW USER -- NO EXPIRATION DATE");
  EXPECT_EQ(StateText(kDayPermanent - 1, kToday).substr(10),
            "  " + std::to_string(kDayPermanent - 1 - kToday) + " days left");
  EXPECT_EQ(StateText(kToday, kToday), "03-01-1991  0 days left");
  EXPECT_EQ(StateText(kToday - 1, kToday), "02-28-1991 -1 days left");
  // Far below today the count does not wrap around 32 bits.
  const std::string far = StateText(lowest, kToday);
  const std::string count =
      " -" + std::to_string(-(int64_t{lowest} - kToday)) + " days left";
  ASSERT_GT(far.size(), count.size());
  EXPECT_EQ(far.substr(far.size() - count.size()), count);
}

TEST(StateTextTest, AMemberInGraceWithTheLastDay) {
  EXPECT_EQ(StateText(kToday - 1, kToday, kToday + 4),
            "02-28-1991 in grace until 03-05-1991");
  // The longest state text still fits the line buffer.
  EXPECT_EQ(StateText(kDayPermanent - 1, kToday, kDayPermanent - 1).size(),
            10u + 16u + 10u);
}

// Every target gets these bytes; only the line end differs.
TEST(AppendReportLineTest, LeadNameIndentStateAndLineEnd) {
  const struct {
    int64_t record_number;
    std::string name;
    uint8_t length;
    int32_t expiry;
    std::string expected;  // with "|" for the line end
  } cases[] = {
      {2, "Ann Lee", 7, kToday + 45,
       " 1 - Ann Lee" + std::string(22, ' ') + "04-15-1991  45 days left|"},
      {1, "Sysop", 5, kDayUnset,  // user number 0
       " 0 - Sysop" + std::string(24, ' ') + "NEW USER -- NO EXPIRATION DATE|"},
      // Ends in column 34: no blank is needed.
      {31, std::string(28, 'x'), 28, kDayExpired,
       " 30 - " + std::string(28, 'x') + "EXPIRED USER|"},
      // Runs into column 35: the state goes on a new line.
      {31, std::string(29, 'x'), 29, kDayPermanent,
       " 30 - " + std::string(29, 'x') + "|" + std::string(34, ' ') +
           "No Expiration Date - Permanent User|"},
      {1001, std::string(35, 'n'), 35, kToday - 3,
       " 1000 - " + std::string(35, 'n') + "|" + std::string(34, ' ') +
           "02-26-1991 -3 days left|"},
      // A length byte above 35 gives all 35 places.
      {32768, std::string(35, 'b'), 200, 5,
       " 32767 - " + std::string(35, 'b') + "|" + std::string(34, ' ') +
           "01-09-1600 -142864 days left|"},
      {500, "", 0, std::numeric_limits<int32_t>::max(),
       " 499 - " + std::string(27, ' ') + "NEW USER -- NO EXPIRATION DATE|"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.record_number);
    std::string bytes(kUserRecordSize, '\0');
    bytes[0] = static_cast<char>(c.length);
    bytes.replace(1, c.name.size(), c.name);
    const UserRecord record(bytes);
    std::string line = "kept ";
    const NameSpan name =
        AppendReportLine(c.record_number, record, c.expiry, kToday, "|", &line);
    EXPECT_EQ(line, "kept " + c.expected);
    const size_t lead = c.expected.find(" - ") + 3;
    EXPECT_EQ(name.begin, 5 + lead);
    EXPECT_EQ(name.length, c.length > 35 ? 35u : c.length);
  }
}

}  // namespace
}  // namespace maint
