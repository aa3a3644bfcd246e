#include "maint/commands/report_line.h"

#include <cstring>

#include "maint/calendar.h"

namespace maint {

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

void SetStateText(int32_t expiry, int32_t today, std::string* out) {
  if (IsWithoutDate(expiry)) {
    out->assign("NEW USER -- NO EXPIRATION DATE");
    return;
  }
  if (expiry == kDayExpired) {
    out->assign("EXPIRED USER");
    return;
  }
  if (expiry == kDayPermanent) {
    out->assign("No Expiration Date - Permanent User");
    return;
  }
  // Written from the end: " days left", the count, its sign, a blank.
  // Widened: a stored value far below today must not wrap around.
  const int64_t days_left = int64_t{expiry} - today;
  char text[64];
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
    out->assign(p, end);
    return;
  }
  out->assign(DayNumberToDate(expiry));
  out->append(p, end);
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

std::string StateIndent(const ReportLine& line, const std::string& line_end) {
  std::string indent;
  AppendStateIndent(line, line_end.c_str(), &indent);
  return indent;
}

}  // namespace maint
