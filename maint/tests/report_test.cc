#include <cstdint>
#include <limits>
#include <string>

#include "gtest/gtest.h"
#include "maint/calendar.h"
#include "maint/commands/report_line.h"

namespace maint {
namespace {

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

}  // namespace
}  // namespace maint
