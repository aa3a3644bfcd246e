// SPDX-License-Identifier: MIT
#include "maint/commands/html_report.h"

#include <gtest/gtest.h>

#include <string>

namespace maint {
namespace {

// Checks that the report's escaping and its two charts turn text from outside into character
// references, and that charts of nothing but zeros still come out well formed.
TEST(HtmlEscape, EveryCharacterThatMarkupReadsIsAReference) {
  EXPECT_EQ(HtmlEscape("<b>Bo & \"Co\" 'x'</b>"),
            "&lt;b&gt;Bo &amp; &quot;Co&quot; &#39;x&#39;&lt;/b&gt;");
  // UTF-8 letters pass as they are.
  EXPECT_EQ(HtmlEscape("Zo\xC3\xAB"), "Zo\xC3\xAB");
}

TEST(Charts, LabelsAreTextAndEmptyChartsDrawNothing) {
  const std::string bars = HorizontalBarChart(
      "By <state>", {{"<i>new</i>", " data-state=\"new\"", {0}},
                     {"member", " data-state=\"member\"", {0}}});
  EXPECT_EQ(bars.find("<i>"), std::string::npos);
  EXPECT_NE(bars.find("&lt;i&gt;new&lt;/i&gt;"), std::string::npos);
  EXPECT_NE(bars.find("By &lt;state&gt;"), std::string::npos);
  // Both values are zero, so there is no largest value to scale by; the bar must still get a plain
  // width of 0.
  EXPECT_NE(bars.find("width=\"0\""), std::string::npos);
  const std::string columns =
      ColumnChart("Weeks", {"reminders", "expiries"},
                  {{"03-03", " data-week=\"1993-03-03\"", {0, 0}}});
  EXPECT_NE(columns.find("data-reminders=\"0\" data-expiries=\"0\""),
            std::string::npos);
  // The opening quote and the minus sign together match any negative height, whatever its digits.
  EXPECT_EQ(columns.find("height=\"-"), std::string::npos);
}

}  // namespace
}  // namespace maint
