#include "maint/commands/report_line.h"

#include <charconv>

#include "board/calendar.h"

namespace maint {

using board::DateParts;
using board::DayNumberToDate;
using board::DayNumberToDateParts;
using board::RecordName;
using board::kDayExpired;
using board::kDayPermanent;
using board::kDayUnset;


namespace {

void AppendNumber(int64_t value, std::string* out) {
  char digits[24];
  const auto result = std::to_chars(digits, digits + sizeof digits, value);
  out->append(digits, result.ptr);
}

void AppendStateText(int32_t expiry, int32_t today, std::string* out) {
  if (IsWithoutDate(expiry)) {
    out->append("NEW USER -- NO EXPIRATION DATE");
  } else if (expiry == kDayExpired) {
    out->append("EXPIRED USER");
  } else if (expiry == kDayPermanent) {
    out->append("No Expiration Date - Permanent User");
  } else {
    out->append(DayNumberToDate(expiry));
    // A blank, then a blank before a count that is not negative. Widened:
    // a stored value far below today must not wrap around.
    const int64_t days_left = int64_t{expiry} - today;
    out->append(days_left < 0 ? " " : "  ");
    AppendNumber(days_left, out);
    out->append(" days left");
  }
}

}  // namespace

bool IsWithoutDate(int32_t expiry) {
  return expiry > kDayPermanent || expiry == kDayUnset;
}

std::string StateText(int32_t expiry, int32_t today) {
  std::string text;
  AppendStateText(expiry, today, &text);
  return text;
}

NameSpan AppendReportLine(int64_t record_number, const UserRecord& record,
                          int32_t expiry, int32_t today,
                          std::string_view line_end, std::string* out) {
  const size_t start = out->size();
  out->push_back(' ');
  AppendNumber(record_number - 1, out);
  out->append(" - ");
  NameSpan name;
  name.begin = out->size();
  name.length = record.nameLength() > 35 ? 35 : record.nameLength();
  out->append(record.bytes().data() + 1, name.length);  // RecordName
  const size_t used = out->size() - start;
  if (used < kStateColumn) {
    out->append(kStateColumn - 1 - used, ' ');
  } else {
    out->append(line_end);
    out->append(kStateColumn - 1, ' ');
  }
  AppendStateText(expiry, today, out);
  out->append(line_end);
  return name;
}

}  // namespace maint
