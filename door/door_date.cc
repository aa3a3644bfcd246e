// SPDX-License-Identifier: MIT
#include "door/door_date.h"

#include "board/calendar.h"

namespace door {

namespace {

// Each number of the date is written in at most four characters.
std::string FourCharacters(int64_t value) {
  return std::to_string(value).substr(0, 4);
}

}  // namespace

std::string DoorDateText(int32_t n) {
  const board::DateParts date = board::DoorDayNumberToDateParts(n);
  return FourCharacters(date.month) + "/" + FourCharacters(date.day) + "/" +
         FourCharacters(date.year);
}

}  // namespace door
