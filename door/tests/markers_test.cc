// SPDX-License-Identifier: MIT
#include "door/markers.h"

#include <gtest/gtest.h>

#include <string>

#include "board/calendar.h"

namespace door {
namespace {

// Checks how a display line's markers are replaced, how the days left until expiry are worded and
// how a caller's name is made printable. This helper gives the marker tests one fixed set of
// values, which a test may copy and change. The replacement tests feed whole lines through
// ReplaceMarkers and compare the full result, so text outside the markers is checked too.
MarkerTexts Texts() {
  MarkerTexts texts;
  texts.expiryDate = "1/1/2000";
  texts.daysLeft = "45";
  texts.name = "John Smith";
  return texts;
}

// The first of each marker, found in the line as read.
TEST(ReplaceMarkersTest, FirstOfEachOnly) {
  // Matching is exact: other letter cases and a marker lacking its closing bracket stay as typed.
  const struct {
    const char* line;
    const char* shown;
  } kCases[] = {
      {"[name], [daysleft] days to [expdat]",
       "John Smith, 45 days to 1/1/2000"},
      {"[expdat] [expdat] [name] [name] [daysleft][daysleft]",
       "1/1/2000 [expdat] John Smith [name] 45[daysleft]"},
      {"[NAME] [Expdat] [DAYSLEFT] [name", "[NAME] [Expdat] [DAYSLEFT] [name"},
      {"", ""},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(ReplaceMarkers(c.line, Texts()), c.shown) << c.line;
  }
  // A caller's text holding a marker is not replaced again.
  MarkerTexts texts = Texts();
  // "First" counts in the line as read: the [expdat] brought in by the name stays, while the
  // line's own later one still becomes the date.
  texts.name = "[expdat][daysleft]";
  EXPECT_EQ(ReplaceMarkers("[name] [expdat]", texts),
            "[expdat][daysleft] 1/1/2000");
}

// Markers among the brackets of ANSI sequences and of other markers, and
// a line without one, which comes back as it is.
TEST(ReplaceMarkersTest, AmongOtherBrackets) {
  // An unclosed "[daysleft" must not swallow the "[expdat]" that starts inside it.
  const struct {
    const char* line;
    const char* shown;
  } kCases[] = {
      {"\x1b[1;33m[expdat]\x1b[0m", "\x1b[1;33m1/1/2000\x1b[0m"},
      {"[[name]][daysleft[expdat]", "[John Smith][daysleft1/1/2000"},
      {"\x1b[0m [", "\x1b[0m ["},
      {"[e", "[e"},
  };
  const MarkerTexts texts = Texts();
  for (const auto& c : kCases) {
    const std::string line = c.line;
    // The buffer starts filled to show that its old contents do not leak into the result.
    std::string replaced = "left over";
    EXPECT_EQ(ReplaceMarkers(line, texts, &replaced), c.shown) << c.line;
    EXPECT_EQ(ReplaceMarkers(line, texts), c.shown) << c.line;
  }
}

TEST(ReplaceMarkersTest, LinesAreCutTo255) {
  // The limit applies to the result: this line is 240 + 6 + 10 = 256 characters as read, but 252
  // once replaced, so nothing is lost.
  const std::string line = std::string(240, 'x') + "[name][daysleft]";
  EXPECT_EQ(ReplaceMarkers(line, Texts()),
            (std::string(240, 'x') + "John Smith45").substr(0, 255));
  // Here 250 + 10 = 260 characters are cut to 255, which leaves five of the name, its space
  // included.
  const std::string full = std::string(250, 'x') + "[name]";
  const std::string shown = ReplaceMarkers(full, Texts());
  EXPECT_EQ(shown.size(), 255u);
  EXPECT_EQ(shown, std::string(250, 'x') + "John ");
}

TEST(DaysLeftTextTest, DaysAndTheReportsWords) {
  const int32_t today = 143205;
  EXPECT_EQ(DaysLeftText(today + 45, today), "45");
  EXPECT_EQ(DaysLeftText(today, today), "0");
  EXPECT_EQ(DaysLeftText(today - 3, today), "-3");
  EXPECT_EQ(DaysLeftText(board::kDayUnset, today),
            "NEW USER -- NO EXPIRATION DATE");
  EXPECT_EQ(DaysLeftText(board::kDayPermanent + 1, today),
            "NEW USER -- NO EXPIRATION DATE");
  EXPECT_EQ(DaysLeftText(board::kDayExpired, today), "EXPIRED USER");
  EXPECT_EQ(DaysLeftText(board::kDayPermanent, today),
            "No Expiration Date - Permanent User");
  // The difference is below what 32 bits hold, so the subtraction has to be done in a wider type.
  EXPECT_EQ(DaysLeftText(INT32_MIN, today), "-2147626853");
}

TEST(CallerNameTextTest, ControlCodesAreShownAsQuestionMarks) {
  std::string bytes(board::kUserRecordSize, ' ');
  const std::string name = "Jo\x1b[2J\x7f\x81";
  // The name field is a length byte followed by the characters; here the length is 8.
  bytes[0] = static_cast<char>(name.size());
  bytes.replace(1, name.size(), name);
  EXPECT_EQ(CallerNameText(board::UserRecord(bytes)), "Jo?[2J?\x81");
}

}  // namespace
}  // namespace door
