/*
 * Checks the text of one user line in the report: the state text, the indent that puts it in its
 * column, and the bytes of the whole line. MakeReportLine yields the parts lead, name and state,
 * and StateIndent supplies what goes between name and state. AppendReportLineBytes writes the same
 * line straight into a string, so the last test joins the parts and requires equal bytes. A change
 * to one path therefore has to be made in the other. Today is a fixed day number, which keeps the
 * expected dates and counts constant.
 */
#include <cstdint>
#include <limits>
#include <string>

#include "board/calendar.h"
#include "gtest/gtest.h"
#include "maint/commands/report_line.h"

namespace maint {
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
  // A count of zero or more has a blank where the minus sign would stand, so two blanks precede
  // the 0 and one precedes the -1.
  EXPECT_EQ(StateText(kToday, kToday), "03-01-1991  0 days left");
  EXPECT_EQ(StateText(kToday - 1, kToday), "02-28-1991 -1 days left");
  // Far below today the count does not wrap around 32 bits.
  const std::string far = StateText(lowest, kToday);
  // Widening before the subtraction matters: the distance is 2147626517 days, more than an int32_t
  // holds.
  const std::string count =
      " -" + std::to_string(-(int64_t{lowest} - kToday)) + " days left";
  // Stops the test if the text is too short, because the unsigned subtraction below would wrap and
  // substr would throw.
  ASSERT_GT(far.size(), count.size());
  EXPECT_EQ(far.substr(far.size() - count.size()), count);
}

// The lead takes 5 places, so 29 more fill column 34 and no blank is needed. "Ann" ends in column
// 8 and gets 26 blanks. With 30 places column 35 is taken, and the state moves to a new line
// behind 34 blanks.
TEST(StateIndentTest, StateTextStartsInColumn35) {
  ReportLine line;
  line.lead = " 1 - ";
  line.name = std::string(29, 'x');  // ends in column 34
  EXPECT_EQ(StateIndent(line, "\r\n"), "");
  line.name = "Ann";
  EXPECT_EQ(StateIndent(line, "\r\n"), std::string(26, ' '));
  line.name = std::string(30, 'x');
  EXPECT_EQ(StateIndent(line, "\r\n"), "\r\n" + std::string(34, ' '));
}

// A file gets the same bytes from the direct path as from the line's parts.
TEST(ReportLineBytesTest, SameBytesAsTheLinesParts) {
  const int32_t lowest = std::numeric_limits<int32_t>::min();
  const int32_t highest = std::numeric_limits<int32_t>::max();
  const struct {
    int64_t record_number;
    std::string name;
    uint8_t length;
    int32_t expiry;
  } cases[] = {
      {2, "Ann Lee", 7, kToday + 45},
      {1, "Sysop", 5, kDayUnset},                     // user number 0
      {1001, std::string(35, 'n'), 35, kToday - 3},   // state on a new line
      {31, std::string(26, 'x'), 26, kDayExpired},    // ends in column 34
      {31, std::string(27, 'x'), 27, kDayPermanent},  // runs past it
      {32768, "Bo Ek", 200, lowest},                  // length byte above 35
      {500, "", 0, highest},
      {77, "Cy Ro", 5, 5},  // a date in the year 1600
      {78, "Di Su", 5, kDayPermanent - 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.record_number);
    std::string bytes(kUserRecordSize, '\0');
    // The name field is a length byte followed by the characters. Replacing as many bytes as the
    // name has keeps the record at its full size.
    bytes[0] = static_cast<char>(c.length);
    bytes.replace(1, c.name.size(), c.name);
    const UserRecord record(bytes);
    const ReportLine line =
        MakeReportLine(c.record_number, record, c.expiry, kToday);
    // Text already in the string must survive, which shows that the call appends.
    std::string direct = "kept ";
    AppendReportLineBytes(c.record_number, record, c.expiry, kToday, "\r\n",
                          &direct);
    EXPECT_EQ(direct, "kept " + line.lead + line.name +
                          StateIndent(line, "\r\n") + line.state + "\r\n");
  }
}

}  // namespace
}  // namespace maint
