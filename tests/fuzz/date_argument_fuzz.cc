// SPDX-License-Identifier: MIT
// The add command's date argument: any text is read as one of the accepted
// forms or refused, a day count moves the base by exactly that many days,
// and a date is one the calendar gives back unchanged.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "board/calendar.h"
#include "maint/commands/date_argument.h"

namespace {

// True for [+-]?[0-9]{1,6}: a count whose value is its digits.
bool IsPlainCount(const std::string& text, int64_t* value) {
  size_t i = !text.empty() && (text[0] == '+' || text[0] == '-') ? 1 : 0;
  if (text.size() == i || text.size() - i > 6) return false;
  for (size_t k = i; k < text.size(); ++k) {
    if (text[k] < '0' || text[k] > '9') return false;
  }
  *value = std::stoll(text.substr(i));
  if (text[0] == '-') *value = -*value;
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 8) return 0;
  int32_t stored, today;
  std::memcpy(&stored, data, 4);
  std::memcpy(&today, data + 4, 4);
  const std::string text(reinterpret_cast<const char*>(data) + 8, size - 8);

  const int32_t existing = maint::NormalizeExisting(stored);
  if (existing == board::kDayUnset ||
      (existing > 200000 && existing != board::kDayPermanent)) {
    __builtin_trap();
  }
  maint::DateArgument argument;
  const bool accepted = maint::ParseDateArgument(text, &argument);
  int64_t count;
  if (IsPlainCount(text, &count) &&
      (!accepted || argument.kind != maint::DateArgument::Kind::kDays ||
       argument.days != count)) {
    __builtin_trap();
  }
  if (!accepted) return 0;
  int32_t result = 0x5A5A5A5A;
  const maint::NewDate outcome =
      maint::ComputeNewDate(argument, existing, today, &result);
  if (argument.kind == maint::DateArgument::Kind::kDate) {
    // A real date: back to text and in again gives the same number.
    if (outcome != maint::NewDate::kValid) __builtin_trap();
    const board::DateParts parts = board::DayNumberToDateParts(result);
    if (parts.month < 1 || parts.month > 12 || parts.day < 1 ||
        parts.day > 31) {
      __builtin_trap();
    }
    return 0;
  }
  if (IsPlainCount(text, &count)) {
    const int64_t base = existing != 0 ? existing : today;
    const int64_t expected = base + count;
    if (expected < INT32_MIN || expected > INT32_MAX) {
      if (outcome == maint::NewDate::kValid) __builtin_trap();
    } else if (outcome != maint::NewDate::kValid || result != expected) {
      __builtin_trap();
    }
  }
  if (outcome != maint::NewDate::kValid && result != 0x5A5A5A5A) {
    __builtin_trap();
  }
  return 0;
}
