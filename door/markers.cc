// SPDX-License-Identifier: MIT
#include "door/markers.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string_view>

#include "board/calendar.h"
#include "door/byte_scan.h"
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
  // Every marker begins with "[": one pass over the line's brackets finds
  // the first occurrence of each, in the order they stand. The markers
  // differ in their first letter after "[", so no two occurrences overlap.
  // What the line is shown as is cut to the line buffer.
  const char* const begin = line.data();
  const char* const end = begin + line.size();
  const char* from = begin;
  size_t shown = 0;
  size_t count = 0;
  const auto add = [&](const char* data, size_t size) {
    size = std::min(size, kLineBufferSize - shown);
    if (size == 0) return;
    shown += size;
    replaced->pieces[count++] = std::string_view(data, size);
  };
  std::array<bool, 3> seen = {};
  size_t found = 0;
  // Tries the marker `word` (its length known where it is inlined) at `at`.
  const auto take = [&](const char* at, size_t m, std::string_view word,
                        const std::string& text) {
    if (seen[m] || static_cast<size_t>(end - at) < word.size() ||
        std::memcmp(at, word.data(), word.size()) != 0) {
      return false;
    }
    seen[m] = true;
    ++found;
    add(from, static_cast<size_t>(at - from));
    add(text.data(), text.size());
    from = at + word.size();
    return true;
  };
  ForEachOf(begin, end, '[', [&](const char* at) {
    // Most brackets open an ANSI sequence, which no marker's second
    // letter, always a small one, begins.
    if (end - at >= 2 && at[1] >= 'a' &&
        !take(at, 0, kExpiryMarker, texts.expiryDate) &&
        !take(at, 1, kDaysLeftMarker, texts.daysLeft)) {
      take(at, 2, kNameMarker, texts.name);
    }
    return found < 3 && shown < kLineBufferSize;
  });
  add(from, static_cast<size_t>(end - from));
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
  // Widened first, since the difference of two int32_t values can overflow; a date three days past
  // gives "-3".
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
