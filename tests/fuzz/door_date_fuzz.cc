// SPDX-License-Identifier: MIT
// DoorDateText over every signed 32-bit DayNumber: always three numbers of
// at most four characters, and from 366 on the day that a plain count of
// four-year cycles gives.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "door/door_date.h"

namespace {

std::string Four(int64_t value) { return std::to_string(value).substr(0, 4); }

// Day 0 is January 4, 1600; every fourth year, 1600 first, has 366 days.
std::string ReferenceDate(int64_t n) {
  const int64_t days = n + 3;  // from January 1, 1600
  const int64_t cycle = days / 1461;
  int64_t rest = days % 1461;
  int64_t year = 1600 + 4 * cycle;
  if (rest >= 366) {
    rest -= 366;
    year += 1 + rest / 365;
    rest %= 365;
  }
  static const int kLength[12] = {31, 28, 31, 30, 31, 30,
                                  31, 31, 30, 31, 30, 31};
  int month = 1;
  int64_t day = rest + 1;
  for (;;) {
    int length = kLength[month - 1] + (month == 2 && year % 4 == 0 ? 1 : 0);
    if (day <= length) break;
    day -= length;
    ++month;
  }
  return Four(month) + "/" + Four(day) + "/" + Four(year);
}

bool IsNumberText(const std::string& s) {
  if (s.empty() || s.size() > 4) return false;
  for (size_t i = 0; i < s.size(); ++i) {
    if (!(s[i] >= '0' && s[i] <= '9') && !(i == 0 && s[i] == '-')) {
      return false;
    }
  }
  return true;
}

void Check(int32_t n) {
  const std::string text = door::DoorDateText(n);
  const size_t first = text.find('/');
  const size_t second =
      first == std::string::npos ? first : text.find('/', first + 1);
  if (second == std::string::npos ||
      text.find('/', second + 1) != std::string::npos) {
    __builtin_trap();
  }
  const std::string month = text.substr(0, first);
  if (!IsNumberText(month) ||
      !IsNumberText(text.substr(first + 1, second - first - 1)) ||
      !IsNumberText(text.substr(second + 1))) {
    __builtin_trap();
  }
  if (n >= 0) {
    const int m = std::stoi(month);
    if (m < 1 || m > 12) __builtin_trap();
  }
  if (n >= 366 && text != ReferenceDate(n)) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 4) return 0;
  int32_t n;
  std::memcpy(&n, data, 4);
  Check(n);
  // The neighbours, where the year and month boundaries lie.
  if (n > INT32_MIN) Check(n - 1);
  if (n < INT32_MAX) Check(n + 1);
  return 0;
}
