// SPDX-License-Identifier: MIT
#include "board/calendar.h"

#include <cmath>
#include <cstdio>

#include "board/number_text.h"

namespace board {

namespace {

// Days before month m in a common year, less 28 * (m - 1).
constexpr int kMonthOffset[13] = {0, 0, 3, 3, 6, 8, 11, 13, 16, 19, 21, 24, 26};
// Last day of the year in each month from January to November; a day above all eleven falls in
// December.
constexpr int kCommonThresholds[11] = {31,  59,  90,  120, 151, 181,
                                       212, 243, 273, 304, 334};
constexpr int kLeapThresholds[11] = {31,  60,  91,  121, 152, 182,
                                     213, 244, 274, 305, 335};

// C++ division cuts towards zero, so a negative quotient with a remainder is lowered by one: -1 /
// 4 gives -1 instead of 0. Year 1600 needs that, as y - 1 is -1 there.
int64_t FloorDiv(int64_t a, int64_t b) {
  int64_t q = a / b;
  if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
  return q;
}

bool DivisibleBy4(int64_t y) { return y % 4 == 0; }

int64_t WholeValue(const std::string& text) {
  return RoundHalfEven(LeadingNumber(text));
}

}  // namespace

// Fills *parts even when the month test at the end fails; only missing separators leave it
// untouched. A third separator stays in the year text, where LeadingNumber stops at it: 1-2-1991-5
// has the year 1991.
bool ParseDateText(const std::string& raw, DateParts* parts) {
  std::string text = raw;
  for (char& c : text) {
    if (c == '/') c = '-';
  }
  size_t p1 = text.find('-');
  if (p1 == std::string::npos) return false;
  size_t p2 = text.find('-', p1 + 1);
  if (p2 == std::string::npos) return false;
  std::string year_text = text.substr(p2 + 1);
  parts->month = WholeValue(text.substr(0, p1));
  parts->day = WholeValue(text.substr(p1 + 1, p2 - p1 - 1));
  parts->year = WholeValue(year_text);
  // The text's length counts, not the value alone: "91" becomes 1991, while "091" stays year 91.
  if (year_text.size() == 2 && parts->year < 100) parts->year += 1900;
  return parts->month >= 1 && parts->month <= 12;
}

bool DateToDayNumber(const DateParts& parts, int32_t* day_number) {
  // Far beyond any 32-bit day number; keeps the arithmetic exact.
  constexpr int64_t kLimit = int64_t{1} << 40;
  if (parts.year > kLimit || parts.year < -kLimit || parts.day > kLimit ||
      parts.day < -kLimit) {
    return false;
  }
  // The month must be 1 to 12 here, as it indexes kMonthOffset. January 4, 1600 gives 0 - 1 + 0 +
  // 4 - 3 = 0.
  int64_t y = parts.year - 1600;
  int64_t n = 365 * y + FloorDiv(y - 1, 4);
  n += 28 * (parts.month - 1) + kMonthOffset[parts.month];
  if (parts.month > 2 && DivisibleBy4(y)) n += 1;
  n += parts.day - 3;
  if (n < INT32_MIN || n > INT32_MAX) return false;
  *day_number = static_cast<int32_t>(n);
  return true;
}

bool DateToDayNumber(const std::string& text, int32_t* day_number) {
  DateParts parts;
  return ParseDateText(text, &parts) && DateToDayNumber(parts, day_number);
}

DateParts DayNumberToDateParts(int32_t day_number) {
  const int64_t n = day_number;
  // This is n / 365.25, rounded down. Because day 0 is January 4, the first three days of a year
  // land in the year before, until the test of r against length moves them on: day 365 gives y = 0
  // and r = 369, then r = 3 in 1601.
  int64_t y = static_cast<int64_t>(std::floor(
      (static_cast<double>(n) - static_cast<double>(n) / 1461.0) / 365.0));
  int64_t r = n - (365 * y + FloorDiv(y - 1, 4)) + 3;
  int64_t length = DivisibleBy4(y) ? 366 : 365;
  if (r > length) {
    r -= length;
    ++y;
  }
  const bool leap = DivisibleBy4(y);
  const int* thresholds = leap ? kLeapThresholds : kCommonThresholds;
  int month = 1;
  // Counts the thresholds below r. In a leap year r = 61 passes 31 and 60, so month is 3; day is
  // 61 - 56 - 3 = 2, less 1 for the leap day that kMonthOffset leaves out: March 1.
  for (int i = 0; i < 11; ++i) {
    if (r > thresholds[i]) ++month;
  }
  int64_t day = r - 28 * (month - 1) - kMonthOffset[month];
  if (leap && month > 2) --day;
  DateParts parts;
  parts.month = month;
  parts.day = day;
  parts.year = y + 1600;
  return parts;
}

std::string DayNumberToDate(int32_t day_number) {
  const DateParts parts = DayNumberToDateParts(day_number);
  return FormatDateText(parts.month, parts.day, parts.year);
}

DateParts DoorDayNumberToDateParts(int32_t day_number) {
  const int32_t n = day_number;
  // Y counts years from 1600, computed in floating point: for n >= 0,
  // (n - n/1461)/365 equals 4n/1461, which never lies within 1/1461 of a
  // whole number without being one, so rounding cannot change Y.
  const double r = n / 1461.0;
  const int64_t y = static_cast<int64_t>(std::trunc((n - r) / 365.0));
  // (Y - 1) / 4 cut towards zero: 0, not -1, for Y = 0.
  const int64_t start = 365 * y + (y - 1) / 4;
  int64_t day_of_year = n - start + 3;
  int64_t year = 1600 + y;
  const int64_t year_length = DivisibleBy4(year) ? 366 : 365;
  if (day_of_year > year_length) {
    // The first three days of each year.
    day_of_year -= year_length;
    ++year;
  }
  static const int kMonthLength[12] = {31, 28, 31, 30, 31, 30,
                                       31, 31, 30, 31, 30, 31};
  int month = 1;
  int64_t day = day_of_year;
  // Takes off whole months until the rest fits; December keeps whatever is left.
  while (month < 12) {
    int length = kMonthLength[month - 1];
    if (month == 2 && DivisibleBy4(year)) length = 29;
    if (day <= length) break;
    day -= length;
    ++month;
  }
  DateParts parts;
  parts.month = month;
  parts.day = day;
  parts.year = year;
  return parts;
}

std::string FormatDateText(int64_t month, int64_t day, int64_t year) {
  // The common case without printf, which a report calls for every line.
  if (month >= 0 && month <= 99 && day >= 0 && day <= 99 && year >= 0 &&
      year <= 99999) {
    char text[16];
    char* p = text;
    *p++ = static_cast<char>('0' + month / 10);
    *p++ = static_cast<char>('0' + month % 10);
    *p++ = '-';
    *p++ = static_cast<char>('0' + day / 10);
    *p++ = static_cast<char>('0' + day % 10);
    *p++ = '-';
    char digits[8];
    int n = 0;
    // Runs at least once, so year 0 prints as 0. The digits come lowest first and are copied back
    // in reverse.
    do {
      digits[n++] = static_cast<char>('0' + year % 10);
      year /= 10;
    } while (year > 0);
    while (n > 0) *p++ = digits[--n];
    return std::string(text, p);
  }
  // Negative or longer values come here. Three 64-bit numbers of at most 20 characters, two
  // hyphens and the end byte make 63.
  char text[64];
  std::snprintf(text, sizeof text, "%02lld-%02lld-%lld",
                static_cast<long long>(month), static_cast<long long>(day),
                static_cast<long long>(year));
  return text;
}

int32_t TodayDayNumber(platform::Env* env) {
  platform::LocalTime now = env->Now();
  DateParts parts;
  parts.month = now.month;
  parts.day = now.day;
  parts.year = now.year;
  int32_t day_number = 0;
  DateToDayNumber(parts, &day_number);
  return day_number;
}

}  // namespace board
