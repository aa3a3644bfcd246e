#include "maint/commands/report_line.h"

#include "maint/calendar.h"

namespace maint {

bool IsWithoutDate(int32_t expiry) {
  return expiry > kDayPermanent || expiry == kDayUnset;
}

namespace {

void AppendDecimal(int64_t value, std::string* out) {
  char digits[24];
  char* end = digits + sizeof digits;
  char* p = end;
  uint64_t magnitude = value < 0 ? 0 - static_cast<uint64_t>(value)
                                 : static_cast<uint64_t>(value);
  do {
    *--p = static_cast<char>('0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude > 0);
  if (value < 0) *--p = '-';
  out->append(p, end);
}

void SetStateText(int32_t expiry, int32_t today, std::string* out) {
  if (IsWithoutDate(expiry)) {
    out->assign("NEW USER -- NO EXPIRATION DATE");
  } else if (expiry == kDayExpired) {
    out->assign("EXPIRED USER");
  } else if (expiry == kDayPermanent) {
    out->assign("No Expiration Date - Permanent User");
  } else {
    // Widened: a stored value far below today must not wrap around.
    const int64_t days_left = int64_t{expiry} - today;
    out->assign(DayNumberToDate(expiry));
    out->append(days_left < 0 ? " -" : "  ");
    AppendDecimal(days_left < 0 ? -days_left : days_left, out);
    out->append(" days left");
  }
}

}  // namespace

std::string StateText(int32_t expiry, int32_t today) {
  std::string text;
  SetStateText(expiry, today, &text);
  return text;
}

void FillReportLine(int64_t record_number, const UserRecord& record,
                    int32_t expiry, int32_t today, ReportLine* line) {
  line->lead.assign(" ");
  AppendDecimal(record_number - 1, &line->lead);
  line->lead.append(" - ");
  size_t length = record.nameLength();
  if (length > 35) length = 35;
  line->name.assign(record.bytes(), 1, length);  // RecordName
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
