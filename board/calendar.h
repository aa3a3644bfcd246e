// SPDX-License-Identifier: MIT
// The day-number calendar: a DayNumber counts days so that January 4, 1600
// is day 0 and every fourth year is a leap year (no century rule).
#ifndef BOARD_CALENDAR_H_
#define BOARD_CALENDAR_H_

#include <cstdint>
#include <string>

#include "platform/env.h"

namespace board {

inline constexpr int32_t kDayUnset = -1;
inline constexpr int32_t kDayExpired = 0;
inline constexpr int32_t kDayPermanent = 999999;

struct DateParts {
  int64_t month = 0;
  int64_t day = 0;
  int64_t year = 0;
};

// Reads "m-d-y" ("/" counts as "-"); a two-character year below 100 is in the
// 1900s. False for a text with fewer than two separators or a month outside
// 1 to 12.
bool ParseDateText(const std::string& text, DateParts* parts);

// The DayNumber of the date; day is not checked against the month, so
// 02-30-1991 is March 2, 1991. False when the number would not fit 32 bits.
bool DateToDayNumber(const DateParts& parts, int32_t* day_number);
// ParseDateText, then the conversion.
bool DateToDayNumber(const std::string& text, int32_t* day_number);

// The date of a DayNumber, and the same as mm-dd-yyyy.
DateParts DayNumberToDateParts(int32_t day_number);
std::string DayNumberToDate(int32_t day_number);

// The date of a DayNumber as the door has always shown it. From day 366 on
// (every date from 1601 on) it is the date of DayNumberToDateParts. Below,
// in 1600, it is not: the door cuts Y and (Y - 1) / 4 towards zero where the
// calendar rounds down, and callers whose date is DayExpired (0) or
// DayUnset (-1) have always seen 1/3/1600 and 1/2/1600, which the calendar
// would name January 4 and 3. Kept apart so that neither changes.
DateParts DoorDayNumberToDateParts(int32_t day_number);
std::string FormatDateText(int64_t month, int64_t day, int64_t year);

int32_t TodayDayNumber(platform::Env* env);

}  // namespace board

#endif  // BOARD_CALENDAR_H_
