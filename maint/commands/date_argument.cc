#include "maint/commands/date_argument.h"

#include <cstdint>

#include "board/ascii_upper.h"
#include "board/calendar.h"
#include "board/number_text.h"

namespace maint {

using board::AsciiUpper;
using board::DateToDayNumber;
using board::LeadingNumber;
using board::RoundHalfEven;
using board::kDayPermanent;
using board::kDayUnset;

namespace {

// The highest stored value taken as a real date (July 31, 2147).
constexpr int32_t kLatestRealDate = 200000;

}  // namespace

int32_t NormalizeExisting(int32_t existing) {
  if (existing == kDayUnset) return 0;
  if (existing > kLatestRealDate && existing != kDayPermanent) return 0;
  return existing;
}

NewDate ComputeNewDate(const std::string& argument, int32_t existing,
                       int32_t today, int32_t* result) {
  if (argument.find('/') != std::string::npos) {
    return DateToDayNumber(argument, result) ? NewDate::kValid
                                             : NewDate::kBeforeAnyDate;
  }
  if (AsciiUpper(argument) == "NOEXP") {
    *result = kDayPermanent;
    return NewDate::kValid;
  }
  const int32_t base = existing != 0 ? existing : today;
  const int64_t day =
      RoundHalfEven(static_cast<double>(base) + LeadingNumber(argument));
  if (day < INT32_MIN) return NewDate::kBeforeAnyDate;
  if (day > INT32_MAX) return NewDate::kBeyondAnyDate;
  *result = static_cast<int32_t>(day);
  return NewDate::kValid;
}

}  // namespace maint
