// SPDX-License-Identifier: MIT
#include "door/markers.h"

#include <array>
#include <utility>

#include "board/calendar.h"
#include "door/text_file.h"

namespace door {

namespace {

// The report's words for the special dates.
constexpr char kNoDateWords[] = "NEW USER -- NO EXPIRATION DATE";
constexpr char kExpiredWords[] = "EXPIRED USER";
constexpr char kPermanentWords[] = "No Expiration Date - Permanent User";

struct Found {
  size_t at;
  size_t length;
  const std::string* text;
};

}  // namespace

std::string ReplaceMarkers(const std::string& line, const MarkerTexts& texts) {
  const std::array<std::pair<std::string, const std::string*>, 3> markers = {{
      {kExpiryMarker, &texts.expiryDate},
      {kDaysLeftMarker, &texts.daysLeft},
      {kNameMarker, &texts.name},
  }};
  std::array<Found, 3> found;
  size_t count = 0;
  for (const auto& [marker, text] : markers) {
    const size_t at = line.find(marker);
    if (at != std::string::npos) found[count++] = {at, marker.size(), text};
  }
  if (count == 0) return line;
  // The markers differ in their first letter after "[", so no two
  // occurrences overlap.
  // In the order they stand (three at most).
  for (size_t i = 1; i < count; ++i) {
    for (size_t j = i; j > 0 && found[j].at < found[j - 1].at; --j) {
      std::swap(found[j], found[j - 1]);
    }
  }
  std::string result;
  size_t from = 0;
  for (size_t i = 0; i < count && result.size() < kLineBufferSize; ++i) {
    result.append(line, from, found[i].at - from);
    result += *found[i].text;
    from = found[i].at + found[i].length;
  }
  if (result.size() < kLineBufferSize) result.append(line, from);
  if (result.size() > kLineBufferSize) result.resize(kLineBufferSize);
  return result;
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
