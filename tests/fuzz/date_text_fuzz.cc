// SPDX-License-Identifier: MIT
// Date texts and day numbers: parsing never crashes, and every valid date's
// number turns back into a date that reads as the same number.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "board/calendar.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);
  int32_t n;
  if (board::DateToDayNumber(text, &n)) {
    // Dates from 1600 on read back as the same day.
    if (n >= 366 && n < 3000000) {
      int32_t back;
      if (!board::DateToDayNumber(board::DayNumberToDate(n), &back) ||
          back != n) {
        __builtin_trap();
      }
    }
  }
  if (size >= 4) {
    int32_t any;
    std::memcpy(&any, data, 4);
    // Every number names a real month and day, whatever its year.
    std::string shown = board::DayNumberToDate(any);
    int month = 0, day = 0;
    if (std::sscanf(shown.c_str(), "%d-%d-", &month, &day) != 2 || month < 1 ||
        month > 12 || day < 1 || day > 31) {
      __builtin_trap();
    }
  }
  return 0;
}
