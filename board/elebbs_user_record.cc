// SPDX-License-Identifier: MIT
#include "board/elebbs_user_record.h"

#include <cstdio>

#include "board/calendar.h"

namespace board::ele {

std::string SubDateText(int32_t day) {
  if (day == kDayUnset || day == kDayExpired || day >= kDayPermanent) {
    return "";
  }
  const DateParts parts = DayNumberToDateParts(day);
  // Only years that ParseSubDate reads back unchanged get through: 2080 would be written as 80 and
  // come back as 1980.
  if (parts.year < 1900 + kCenturyPivot || parts.year >= 2000 + kCenturyPivot) {
    return "";
  }
  char text[16];
  std::snprintf(text, sizeof(text), "%02d-%02d-%02d",
                static_cast<int>(parts.month), static_cast<int>(parts.day),
                static_cast<int>(parts.year % 100));
  return text;
}

bool ParseSubDate(const std::string& text, int32_t* day) {
  if (text.size() != 8 || text[2] != '-' || text[5] != '-') return false;
  int value[3];
  for (int i = 0; i < 3; ++i) {
    // The size check above keeps these reads in range: the digit pairs start at 0, 3 and 6, around
    // the dashes at 2 and 5.
    const char high = text[3 * i], low = text[3 * i + 1];
    if (high < '0' || high > '9' || low < '0' || low > '9') return false;
    value[i] = (high - '0') * 10 + (low - '0');
  }
  // 31 passes for every month, so 02-30-91 is accepted and becomes March 2, 1991.
  if (value[0] < 1 || value[0] > 12 || value[1] < 1 || value[1] > 31) {
    return false;
  }
  DateParts parts;
  parts.month = value[0];
  parts.day = value[1];
  // 79 gives 2079, 80 gives 1980.
  parts.year = value[2] + (value[2] < kCenturyPivot ? 2000 : 1900);
  return DateToDayNumber(parts, day);
}

}  // namespace board::ele
