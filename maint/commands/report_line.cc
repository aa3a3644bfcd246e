// SPDX-License-Identifier: MIT
#include "maint/commands/report_line.h"

#include <charconv>
#include <cstring>

#include "board/calendar.h"

namespace maint {

using board::UserRecord;

using board::DayNumberToDate;
using board::kDayExpired;
using board::kDayPermanent;
using board::kDayUnset;

namespace {

// Builds one line in a fixed buffer, so that a line costs one append to
// the target's output. No line is longer: a number, a name of at most 35
// characters, the indent and the longest state text.
class LineBuffer {
 public:
  void Put(std::string_view text) {
    std::memcpy(end_, text.data(), text.size());
    end_ += text.size();
  }
  void PutBlanks(size_t count) {
    std::memset(end_, ' ', count);
    end_ += count;
  }
  void PutNumber(int64_t value) {
    end_ = std::to_chars(end_, bytes_ + sizeof bytes_, value).ptr;
  }
  void PutStateText(int32_t expiry, int32_t today, int32_t grace_end) {
    if (grace_end != 0) {
      Put(DayNumberToDate(expiry));
      Put(" in grace until ");
      Put(DayNumberToDate(grace_end));
    } else if (IsWithoutDate(expiry)) {
      Put("NEW USER -- NO EXPIRATION DATE");
    } else if (expiry == kDayExpired) {
      Put("EXPIRED USER");
    } else if (expiry == kDayPermanent) {
      Put("No Expiration Date - Permanent User");
    } else {
      Put(DayNumberToDate(expiry));
      // A blank, then a blank before a count that is not negative. Widened:
      // a stored value far below today must not wrap around.
      const int64_t days_left = int64_t{expiry} - today;
      Put(days_left < 0 ? " " : "  ");
      PutNumber(days_left);
      Put(" days left");
    }
  }
  size_t size() const { return end_ - bytes_; }
  std::string_view text() const { return std::string_view(bytes_, size()); }

 private:
  char bytes_[256];
  char* end_ = bytes_;
};

}  // namespace

bool IsWithoutDate(int32_t expiry) {
  return expiry > kDayPermanent || expiry == kDayUnset;
}

std::string StateText(int32_t expiry, int32_t today, int32_t grace_end) {
  LineBuffer line;
  line.PutStateText(expiry, today, grace_end);
  return std::string(line.text());
}

NameSpan AppendReportLine(int64_t record_number, const UserRecord& record,
                          int32_t expiry, int32_t today,
                          std::string_view line_end, std::string* out,
                          int32_t grace_end) {
  LineBuffer line;
  line.Put(" ");
  line.PutNumber(record_number - 1);
  line.Put(" - ");
  NameSpan name;
  name.begin = out->size() + line.size();
  // RecordName, as stored.
  const std::string_view stored = board::RecordNameView(record);
  name.length = stored.size();
  line.Put(stored);
  if (line.size() < kStateColumn) {
    line.PutBlanks(kStateColumn - 1 - line.size());
  } else {
    line.Put(line_end.substr(0, 4));
    line.PutBlanks(kStateColumn - 1);
  }
  line.PutStateText(expiry, today, grace_end);
  line.Put(line_end.substr(0, 4));
  out->append(line.text());
  return name;
}

}  // namespace maint
