#include "door/door_date.h"

#include <cmath>

namespace door {

namespace {

bool IsLeapYear(int64_t year) { return year % 4 == 0; }

// Each number of the date is written in at most four characters.
std::string FourCharacters(int64_t value) {
  return std::to_string(value).substr(0, 4);
}

}  // namespace

std::string DoorDateText(int32_t n) {
  // Y counts years from 1600, computed in floating point: for n >= 0,
  // (n - n/1461)/365 equals 4n/1461, which never lies within 1/1461 of a
  // whole number without being one, so rounding cannot change Y.
  const double r = n / 1461.0;
  const int64_t y = static_cast<int64_t>(std::trunc((n - r) / 365.0));
  // (Y - 1) / 4 cut towards zero: 0, not -1, for Y = 0.
  const int64_t start = 365 * y + (y - 1) / 4;
  int64_t day_of_year = n - start + 3;
  int64_t year = 1600 + y;
  const int64_t year_length = IsLeapYear(year) ? 366 : 365;
  if (day_of_year > year_length) {
    // The first three days of each year.
    day_of_year -= year_length;
    ++year;
  }
  static const int kMonthLength[12] = {31, 28, 31, 30, 31, 30,
                                       31, 31, 30, 31, 30, 31};
  int month = 1;
  int64_t day = day_of_year;
  while (month < 12) {
    int length = kMonthLength[month - 1];
    if (month == 2 && IsLeapYear(year)) length = 29;
    if (day <= length) break;
    day -= length;
    ++month;
  }
  return FourCharacters(month) + "/" + FourCharacters(day) + "/" +
         FourCharacters(year);
}

}  // namespace door
