// SPDX-License-Identifier: MIT
// One line of the subscriber report: the user number, the stored name and
// the caller's expiration state, which starts in column 35.
#ifndef MAINT_COMMANDS_REPORT_LINE_H_
#define MAINT_COMMANDS_REPORT_LINE_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "board/user_record.h"

namespace maint {

// The state text starts in this column (counting from 1).
inline constexpr size_t kStateColumn = 35;

// True for the values that mean "no expiration date": DayUnset and anything
// past DayPermanent. STATSSUBONLY leaves these callers out.
bool IsWithoutDate(int32_t expiry);

// The state text for expiration value `expiry` on day `today`. A member in
// grace (`grace_end`, the last day of grace, not 0) reads as the date and
// "in grace until" that day.
std::string StateText(int32_t expiry, int32_t today, int32_t grace_end = 0);

// Where the stored name stands in an appended line: the caller chose it, so
// the screen shows it apart from the rest.
struct NameSpan {
  size_t begin = 0;
  size_t length = 0;
};

// Appends the line of record `record_number` (the user number is one less)
// to *out: a blank, the user number, " - ", RecordName as stored, blanks up
// to the state column (or, when the line has passed it, `line_end` and a
// new line's blanks), the state text and `line_end` (at most 4 bytes).
// Every target writes these bytes.
NameSpan AppendReportLine(int64_t record_number,
                          const board::UserRecord& record, int32_t expiry,
                          int32_t today, std::string_view line_end,
                          std::string* out, int32_t grace_end = 0);

}  // namespace maint

#endif  // MAINT_COMMANDS_REPORT_LINE_H_
