#include "maint/commands/report_line.h"

#include <cstring>

#include "board/calendar.h"

namespace maint {

using board::DateParts;
using board::DayNumberToDate;
using board::DayNumberToDateParts;
using board::RecordName;
using board::kDayExpired;
using board::kDayPermanent;
using board::kDayUnset;

bool IsWithoutDate(int32_t expiry) {
  return expiry > kDayPermanent || expiry == kDayUnset;
}

namespace {

// Writes the decimal digits of value backwards, ending at `end`; returns
// where they begin.
char* DecimalBefore(char* end, uint64_t value) {
  do {
    *--end = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value > 0);
  return end;
}

// Writes the state text to out (room for kMaxStateText bytes) and returns
// its length.
constexpr size_t kMaxStateText = 96;
size_t WriteStateText(int32_t expiry, int32_t today, char* out) {
  const char* fixed = nullptr;
  if (IsWithoutDate(expiry)) {
    fixed = "NEW USER -- NO EXPIRATION DATE";
  } else if (expiry == kDayExpired) {
    fixed = "EXPIRED USER";
  } else if (expiry == kDayPermanent) {
    fixed = "No Expiration Date - Permanent User";
  }
  if (fixed != nullptr) {
    const size_t length = std::strlen(fixed);
    std::memcpy(out, fixed, length);
    return length;
  }
  // Written from the end: " days left", the count, its sign, a blank.
  // Widened: a stored value far below today must not wrap around.
  const int64_t days_left = int64_t{expiry} - today;
  char text[kMaxStateText];
  char* end = text + sizeof text;
  const char kDaysLeft[] = " days left";
  char* p = end - (sizeof kDaysLeft - 1);
  std::memcpy(p, kDaysLeft, sizeof kDaysLeft - 1);
  p = DecimalBefore(
      p, static_cast<uint64_t>(days_left < 0 ? -days_left : days_left));
  *--p = days_left < 0 ? '-' : ' ';
  *--p = ' ';
  // Then the date, mm-dd-yyyy, by hand for the years of four digits.
  const DateParts date = DayNumberToDateParts(expiry);
  if (date.year >= 1000 && date.year <= 9999 && date.month >= 1 &&
      date.month <= 12 && date.day >= 0 && date.day <= 99) {
    p = DecimalBefore(p, static_cast<uint64_t>(date.year));
    *--p = '-';
    *--p = static_cast<char>('0' + date.day % 10);
    *--p = static_cast<char>('0' + date.day / 10);
    *--p = '-';
    *--p = static_cast<char>('0' + date.month % 10);
    *--p = static_cast<char>('0' + date.month / 10);
  } else {
    const std::string shown = DayNumberToDate(expiry);  // a few characters
    p -= shown.size();
    std::memcpy(p, shown.data(), shown.size());
  }
  std::memcpy(out, p, end - p);
  return end - p;
}

void SetStateText(int32_t expiry, int32_t today, std::string* out) {
  char text[kMaxStateText];
  out->assign(text, WriteStateText(expiry, today, text));
}

}  // namespace

std::string StateText(int32_t expiry, int32_t today) {
  std::string text;
  SetStateText(expiry, today, &text);
  return text;
}

void FillReportLine(int64_t record_number, const UserRecord& record,
                    int32_t expiry, int32_t today, ReportLine* line) {
  char lead[32];
  char* end = lead + sizeof lead;
  char* p = end - 3;
  std::memcpy(p, " - ", 3);
  const int64_t number = record_number - 1;
  p = DecimalBefore(p, static_cast<uint64_t>(number < 0 ? -number : number));
  if (number < 0) *--p = '-';
  *--p = ' ';
  line->lead.assign(p, end);
  size_t length = record.nameLength();
  if (length > 35) length = 35;
  line->name.assign(record.bytes().data() + 1, length);  // RecordName
  SetStateText(expiry, today, &line->state);
}

ReportLine MakeReportLine(int64_t record_number, const UserRecord& record,
                          int32_t expiry, int32_t today) {
  ReportLine line;
  FillReportLine(record_number, record, expiry, today, &line);
  return line;
}

void AppendStateIndent(const ReportLine& line, const char* line_end,
                       std::string* out) {
  const size_t used = line.lead.size() + line.name.size();
  if (used < kStateColumn) {
    out->append(kStateColumn - 1 - used, ' ');
    return;
  }
  out->append(line_end);
  out->append(kStateColumn - 1, ' ');
}

void AppendReportLineBytes(int64_t record_number, const UserRecord& record,
                           int32_t expiry, int32_t today, const char* line_end,
                           std::string* out) {
  char line[256];
  char* p = line;
  // The lead: a blank, the user number, " - ".
  char digits[24];
  char* digits_end = digits + sizeof digits;
  const int64_t number = record_number - 1;
  char* d = DecimalBefore(digits_end,
                          static_cast<uint64_t>(number < 0 ? -number : number));
  if (number < 0) *--d = '-';
  *p++ = ' ';
  std::memcpy(p, d, digits_end - d);
  p += digits_end - d;
  std::memcpy(p, " - ", 3);
  p += 3;
  // The name as stored (RecordName).
  size_t length = record.nameLength();
  if (length > 35) length = 35;
  std::memcpy(p, record.bytes().data() + 1, length);
  p += length;
  // Blanks to the state column, on a new line when it is passed already.
  const size_t used = p - line;
  if (used < kStateColumn) {
    std::memset(p, ' ', kStateColumn - 1 - used);
    p += kStateColumn - 1 - used;
  } else {
    const size_t end_length = std::strlen(line_end);
    std::memcpy(p, line_end, end_length);
    p += end_length;
    std::memset(p, ' ', kStateColumn - 1);
    p += kStateColumn - 1;
  }
  p += WriteStateText(expiry, today, p);
  const size_t end_length = std::strlen(line_end);
  std::memcpy(p, line_end, end_length);
  p += end_length;
  out->append(line, p);
}

std::string StateIndent(const ReportLine& line, const std::string& line_end) {
  std::string indent;
  AppendStateIndent(line, line_end.c_str(), &indent);
  return indent;
}

}  // namespace maint
