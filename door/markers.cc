// SPDX-License-Identifier: MIT
#include "door/markers.h"

#include <array>
#include <string_view>

#include "board/calendar.h"
#include "door/text_file.h"

namespace door {

namespace {

// The report's words for the special dates.
constexpr char kNoDateWords[] = "NEW USER -- NO EXPIRATION DATE";
constexpr char kExpiredWords[] = "EXPIRED USER";
constexpr char kPermanentWords[] = "No Expiration Date - Permanent User";

}  // namespace

void ReplaceMarkers(std::string_view line, const MarkerTexts& texts,
                    ReplacedLine* replaced) {
  struct Marker {
    std::string_view word;
    const std::string* text;
  };
  const std::array<Marker, 3> markers = {{
      {kExpiryMarker, &texts.expiryDate},
      {kDaysLeftMarker, &texts.daysLeft},
      {kNameMarker, &texts.name},
  }};
  // Every marker begins with "[": one pass over the line's brackets finds
  // the first occurrence of each, in the order they stand. The markers
  // differ in their first letter after "[", so no two occurrences overlap.
  // What the line is shown as is cut to the line buffer.
  size_t from = 0;
  size_t shown = 0;
  size_t count = 0;
  std::array<bool, 3> seen = {};
  const auto add = [&](std::string_view piece) {
    piece = piece.substr(0, kLineBufferSize - shown);
    if (piece.empty()) return;
    shown += piece.size();
    replaced->pieces[count++] = piece;
  };
  size_t found = 0;
  for (size_t at = line.find('[');
       at != std::string_view::npos && found < 3 && shown < kLineBufferSize;
       at = line.find('[', at + 1)) {
    // Most brackets open an ANSI sequence, which no marker's second
    // letter, always a small one, begins.
    if (at + 1 == line.size() || line[at + 1] < 'a') continue;
    for (size_t m = 0; m < markers.size(); ++m) {
      if (!seen[m] &&
          line.compare(at, markers[m].word.size(), markers[m].word) == 0) {
        seen[m] = true;
        ++found;
        add(line.substr(from, at - from));
        add(*markers[m].text);
        from = at + markers[m].word.size();
        break;
      }
    }
  }
  add(line.substr(from));
  replaced->count = count;
  replaced->markers = found;
}

std::string_view ReplaceMarkers(const std::string& line,
                                const MarkerTexts& texts,
                                std::string* replaced) {
  ReplacedLine pieces;
  ReplaceMarkers(line, texts, &pieces);
  if (pieces.markers == 0) return line;
  replaced->clear();
  for (size_t i = 0; i < pieces.count; ++i) *replaced += pieces.pieces[i];
  return *replaced;
}

std::string ReplaceMarkers(const std::string& line, const MarkerTexts& texts) {
  std::string replaced;
  return std::string(ReplaceMarkers(line, texts, &replaced));
}

std::string DaysLeftText(int32_t day_number, int32_t today) {
  if (day_number == board::kDayUnset || day_number > board::kDayPermanent) {
    return kNoDateWords;
  }
  if (day_number == board::kDayExpired) return kExpiredWords;
  if (day_number == board::kDayPermanent) return kPermanentWords;
  return std::to_string(static_cast<int64_t>(day_number) - today);
}

std::string CallerNameText(const board::UserRecord& record) {
  return CallerNameText(board::RecordName(record));
}

std::string CallerNameText(std::string name) {
  for (char& c : name) {
    const auto ch = static_cast<uint8_t>(c);
    if (ch < 32 || ch == 127) c = '?';
  }
  return name;
}

}  // namespace door
