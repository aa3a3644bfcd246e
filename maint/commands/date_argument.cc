// SPDX-License-Identifier: MIT
#include "maint/commands/date_argument.h"

#include <cstdint>

#include "board/calendar.h"

namespace maint {

using board::DateParts;
using board::DateToDayNumber;
using board::kDayPermanent;
using board::kDayUnset;

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Reads a run of 1 to max_digits digits from text[*pos]; false when there
// is none or it is longer.
bool ReadDigits(const std::string& text, size_t* pos, size_t max_digits,
                int* value, size_t* count) {
  size_t start = *pos;
  int v = 0;
  while (*pos < text.size() && IsDigit(text[*pos])) {
    // The limit is tested before the digit is added, so a third month digit fails here, and the
    // value stays at four digits at most, well inside an int.
    if (*pos - start == max_digits) return false;
    v = v * 10 + (text[*pos] - '0');
    ++*pos;
  }
  *count = *pos - start;
  *value = v;
  return *count > 0;
}

// Days in the month of the civil calendar.
int DaysInMonth(int month, int year) {
  static const int kDays[13] = {0,  31, 28, 31, 30, 31, 30,
                                31, 31, 30, 31, 30, 31};
  // `month` indexes the table directly, with slot 0 as filler, so the caller must have checked
  // that it is 1 to 12.
  if (month != 2) return kDays[month];
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  return leap ? 29 : 28;
}

bool ParseDate(const std::string& text, DateArgument* argument) {
  size_t pos = 0, count = 0;
  int month, day, year;
  if (!ReadDigits(text, &pos, 2, &month, &count)) return false;
  if (pos >= text.size() || text[pos++] != '/') return false;
  if (!ReadDigits(text, &pos, 2, &day, &count)) return false;
  if (pos >= text.size() || text[pos++] != '/') return false;
  if (!ReadDigits(text, &pos, 4, &year, &count)) return false;
  // `count` now holds the length of the year, the last run read: "1/2/027" is refused for its
  // three digits, and "1/2/27x" for the text left over.
  if (pos != text.size() || (count != 2 && count != 4)) return false;
  if (count == 2) year += 1900;
  // The month range is tested ahead of the day because DaysInMonth indexes its table with it; the
  // short circuit keeps month 13 from getting there.
  if (year < 1 || month < 1 || month > 12 || day < 1 ||
      day > DaysInMonth(month, year)) {
    return false;
  }
  DateParts parts;
  parts.month = month;
  parts.day = day;
  parts.year = year;
  if (!DateToDayNumber(parts, &argument->dayNumber)) return false;
  argument->kind = DateArgument::Kind::kDate;
  return true;
}

bool ParseDays(const std::string& text, DateArgument* argument) {
  // Reading text[0] relies on ParseDateArgument having turned away empty text.
  size_t pos = text[0] == '+' || text[0] == '-' ? 1 : 0;
  if (pos == text.size()) return false;
  int64_t days = 0;
  for (; pos < text.size(); ++pos) {
    if (!IsDigit(text[pos])) return false;
    // Once the count reaches kMaxDays it stops growing, but the loop goes on so that a stray
    // character late in a long number is still refused. The last step starts below 2^40, so ten
    // times that plus a digit fits in 64 bits.
    if (days < kMaxDays) days = days * 10 + (text[pos] - '0');
  }
  if (days > kMaxDays) days = kMaxDays;
  argument->kind = DateArgument::Kind::kDays;
  argument->days = text[0] == '-' ? -days : days;
  return true;
}

bool EqualsNoexp(const std::string& text) {
  static const char kNoexp[] = "NOEXP";
  if (text.size() != 5) return false;
  for (size_t i = 0; i < 5; ++i) {
    char c = text[i];
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if (c != kNoexp[i]) return false;
  }
  return true;
}

}  // namespace

bool ParseDateArgument(const std::string& text, DateArgument* argument) {
  if (text.empty()) return false;
  // A slash settles the form: a bad date such as "13/1/2027" is refused and never retried as a day
  // count.
  if (text.find('/') != std::string::npos) return ParseDate(text, argument);
  if (EqualsNoexp(text)) {
    argument->kind = DateArgument::Kind::kPermanent;
    return true;
  }
  return ParseDays(text, argument);
}

int32_t NormalizeExisting(int32_t existing) {
  if (existing == kDayUnset) return 0;
  // 200000 is kept as a date, while 200001 becomes 0 unless it is kDayPermanent.
  if (existing > kLatestRealDate && existing != kDayPermanent) return 0;
  return existing;
}

NewDate ComputeNewDate(const DateArgument& argument, int32_t existing,
                       int32_t today, int32_t* result) {
  switch (argument.kind) {
    case DateArgument::Kind::kDate:
      *result = argument.dayNumber;
      return NewDate::kValid;
    case DateArgument::Kind::kPermanent:
      *result = kDayPermanent;
      return NewDate::kValid;
    case DateArgument::Kind::kDays:
      break;
  }
  const int32_t base = existing != 0 ? existing : today;
  // The sum is taken in 64 bits so that it cannot wrap before the range tests. A count held at
  // kMaxDays (2^40) outweighs any 32-bit base, so it always ends in one of the two refusals.
  const int64_t day = int64_t{base} + argument.days;
  if (day < INT32_MIN) return NewDate::kBeforeAnyDate;
  if (day > INT32_MAX) return NewDate::kBeyondAnyDate;
  *result = static_cast<int32_t>(day);
  return NewDate::kValid;
}

}  // namespace maint
