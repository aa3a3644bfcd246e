// SPDX-License-Identifier: MIT
#include "maint/config/activity_log.h"

#include <memory>

#include "platform/first_failure.h"

namespace maint {

namespace {

constexpr size_t kPrefixSize = 16;  // "mm/dd/yy hh:mm  "

void PutTwoDigits(char* out, int value) {
  out[0] = static_cast<char>('0' + value / 10 % 10);
  out[1] = static_cast<char>('0' + value % 10);
}

// The prefix of a line logged at t, in out[0] to out[kPrefixSize - 1].
void PutLogLinePrefix(const platform::LocalTime& t, char* out) {
  PutTwoDigits(out, t.month);
  out[2] = '/';
  PutTwoDigits(out + 3, t.day);
  out[5] = '/';
  PutTwoDigits(out + 6, t.year % 100);
  out[8] = ' ';
  PutTwoDigits(out + 9, t.hour);
  out[11] = ':';
  PutTwoDigits(out + 12, t.minute);
  out[14] = ' ';
  out[15] = ' ';
}

bool SameMinute(const platform::LocalTime& a, const platform::LocalTime& b) {
  return a.minute == b.minute && a.hour == b.hour && a.day == b.day &&
         a.month == b.month && a.year == b.year;
}

}  // namespace

std::string LogLinePrefix(const platform::LocalTime& t) {
  char prefix[kPrefixSize];
  PutLogLinePrefix(t, prefix);
  return std::string(prefix, kPrefixSize);
}

platform::Status ActivityLog::WriteLogLine(const std::string& message) const {
  return Append(LogLinePrefix(env_->Now()) + message + "\r\n");
}

platform::Status ActivityLog::WriteLogLines(
    const std::vector<std::string_view>& messages) const {
  std::string lines;
  char prefix[kPrefixSize];
  platform::LocalTime at;
  bool have_prefix = false;
  for (std::string_view message : messages) {
    // Each line is dated as it is logged; the prefix is worked out again
    // only when the minute changes.
    const platform::LocalTime now = env_->Now();
    if (!have_prefix || !SameMinute(now, at)) {
      PutLogLinePrefix(now, prefix);
      at = now;
      have_prefix = true;
    }
    const size_t line_size = kPrefixSize + message.size() + 2;
    if (!lines.empty() && lines.size() + line_size > kLogBatchBytes) {
      RETURN_IF_ERROR(Append(lines));
      lines.clear();
    }
    if (lines.empty()) lines.reserve(kLogBatchBytes);
    lines.append(prefix, kPrefixSize);
    lines.append(message);
    lines.append("\r\n", 2);
  }
  if (lines.empty()) return platform::Status::OK();
  return Append(lines);
}

platform::Status ActivityLog::Append(const std::string& line) const {
  if (!file_) {
    std::unique_ptr<platform::WritableFile> file;
    RETURN_IF_ERROR(env_->OpenAppendable(path_, &file));
    file_ = std::move(file);
  }
  unsynced_ = true;
  platform::Status s = file_->Append(line);
  if (!s.ok()) Drop();
  return s;
}

platform::Status ActivityLog::Sync() const {
  if (!unsynced_) return platform::Status::OK();
  platform::Status s =
      file_ ? file_->Sync()
            : platform::Status::Failure("the log " + path_ + " is not open");
  if (s.ok()) {
    unsynced_ = false;
  } else {
    Drop();
  }
  return s;
}

void ActivityLog::Drop() const {
  // What was appended is in the file already; a close that fails loses
  // nothing a later Sync would have kept.
  if (file_ && file_.use_count() == 1) file_->Close().IgnoreError();
  file_.reset();
}

ActivityLog::~ActivityLog() { Drop(); }

}  // namespace maint
