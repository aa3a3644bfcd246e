// One line of the subscriber report: the user number, the stored name and
// the caller's expiration state, which starts in column 35.
#ifndef MAINT_COMMANDS_REPORT_LINE_H_
#define MAINT_COMMANDS_REPORT_LINE_H_

#include <cstdint>
#include <string>

#include "board/user_record.h"

namespace maint {

using board::UserRecord;

// The state text starts in this column (counting from 1).
inline constexpr size_t kStateColumn = 35;

struct ReportLine {
  std::string lead;   // a blank, the user number, " - "
  std::string name;   // RecordName, as stored: the caller chose it
  std::string state;  // one of the four state texts
};

// True for the values that mean "no expiration date": DayUnset and anything
// past DayPermanent. STATSSUBONLY leaves these callers out.
bool IsWithoutDate(int32_t expiry);

// The state text for expiration value `expiry` on day `today`.
std::string StateText(int32_t expiry, int32_t today);

// The line for record `record_number` (the user number is one less).
ReportLine MakeReportLine(int64_t record_number, const UserRecord& record,
                          int32_t expiry, int32_t today);
// The same into *line, reusing its buffers: a report fills one line per
// caller.
void FillReportLine(int64_t record_number, const UserRecord& record,
                    int32_t expiry, int32_t today, ReportLine* line);

// What stands between the name and the state text: blanks up to the state
// column, or, when the lead and name already run past it, `line_end` and a
// new line's blanks up to the state column.
std::string StateIndent(const ReportLine& line, const std::string& line_end);

// Appends the whole line as a file gets it: lead, name, StateIndent, state
// text and `line_end` (at most 4 bytes), with no ReportLine in between.
void AppendReportLineBytes(int64_t record_number, const UserRecord& record,
                           int32_t expiry, int32_t today, const char* line_end,
                           std::string* out);
void AppendStateIndent(const ReportLine& line, const char* line_end,
                       std::string* out);

}  // namespace maint

#endif  // MAINT_COMMANDS_REPORT_LINE_H_
