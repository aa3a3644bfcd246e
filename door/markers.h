// SPDX-License-Identifier: MIT
// The markers of a display line and the caller's texts that replace them:
// "[expdat]" the expiration date, "[daysleft]" the days until it, "[name]"
// the caller's name. Each is matched exactly (the same word in capitals is
// no marker) and only its first occurrence on a line is replaced.
#ifndef DOOR_MARKERS_H_
#define DOOR_MARKERS_H_

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "board/user_record.h"

namespace door {

inline constexpr char kExpiryMarker[] = "[expdat]";
inline constexpr char kDaysLeftMarker[] = "[daysleft]";
inline constexpr char kNameMarker[] = "[name]";

struct MarkerTexts {
  std::string expiryDate;
  std::string daysLeft;
  std::string name;
};

// A display line with its markers replaced, as the pieces that make it up
// in order: stretches of the line and the caller's texts between them.
struct ReplacedLine {
  // Three markers at most, each between two stretches of the line.
  std::array<std::string_view, 7> pieces;
  size_t count = 0;
  size_t markers = 0;  // how many of the line's markers were replaced
};

// The line with the first occurrence of each marker replaced, each found
// in the line as read: a caller's text that holds a marker is never
// replaced again. A line that grows past the line buffer is cut to it.
std::string ReplaceMarkers(const std::string& line, const MarkerTexts& texts);
// The same as pieces of the line and of the texts, without a copy of
// either; they stay valid while the line and the texts do.
void ReplaceMarkers(std::string_view line, const MarkerTexts& texts,
                    ReplacedLine* replaced);
// The same without a copy of a line that holds no marker: the line itself,
// or *replaced holding the line as replaced.
std::string_view ReplaceMarkers(const std::string& line,
                                const MarkerTexts& texts,
                                std::string* replaced);

// Days from today to the date, in decimal ("-3" for a date three days
// past), or the words the report shows for the special dates: no date
// (DayUnset, or a number past DayPermanent), expired (DayExpired), a
// permanent member (DayPermanent).
std::string DaysLeftText(int32_t day_number, int32_t today);

// The caller's name as the record holds it, with any byte below 32 and 127
// shown as "?": a name is the caller's own text and must not act as a
// control code on the sysop's screen or another terminal.
std::string CallerNameText(const board::UserRecord& record);
// The same for a name as the host's record holds it.
std::string CallerNameText(std::string name);

}  // namespace door

#endif  // DOOR_MARKERS_H_
