#include "maint/commands/report_line.h"

#include "maint/calendar.h"

namespace maint {

bool IsWithoutDate(int32_t expiry) {
  return expiry > kDayPermanent || expiry == kDayUnset;
}

std::string StateText(int32_t expiry, int32_t today) {
  if (IsWithoutDate(expiry)) return "NEW USER -- NO EXPIRATION DATE";
  if (expiry == kDayExpired) return "EXPIRED USER";
  if (expiry == kDayPermanent) return "No Expiration Date - Permanent User";
  // Widened: a stored value far below today must not wrap around.
  const int64_t days_left = int64_t{expiry} - today;
  const std::string sign = days_left < 0 ? "-" : " ";
  return DayNumberToDate(expiry) + " " + sign +
         std::to_string(days_left < 0 ? -days_left : days_left) + " days left";
}

ReportLine MakeReportLine(int64_t record_number, const UserRecord& record,
                          int32_t expiry, int32_t today) {
  ReportLine line;
  line.lead = " " + std::to_string(record_number - 1) + " - ";
  line.name = RecordName(record);
  line.state = StateText(expiry, today);
  return line;
}

std::string StateIndent(const ReportLine& line, const std::string& line_end) {
  const size_t used = line.lead.size() + line.name.size();
  if (used < kStateColumn) return std::string(kStateColumn - 1 - used, ' ');
  return line_end + std::string(kStateColumn - 1, ' ');
}

}  // namespace maint
