// SPDX-License-Identifier: MIT
#include "maint/activity_log.h"

#include <cstdio>
#include <memory>

#include "platform/first_failure.h"

namespace maint {

// Formats dated log lines and appends them to a file that is opened at the first write and then
// kept open. Both write methods go through Append, which marks the log as unsynced; Sync clears
// that mark only when it succeeds. After a failed append or sync the handle is dropped, and the
// next append opens the file again.
std::string LogLinePrefix(const platform::LocalTime& t) {
  char prefix[32];
  std::snprintf(prefix, sizeof prefix, "%02d/%02d/%02d %02d:%02d  ", t.month,
                t.day, t.year % 100, t.hour, t.minute);
  return prefix;
}

platform::Status ActivityLog::WriteLogLine(const std::string& message) const {
  return Append(LogLinePrefix(env_->Now()) + message + "\r\n");
}

platform::Status ActivityLog::WriteLogLines(
    const std::vector<std::string>& messages) const {
  std::string lines;
  for (const std::string& message : messages) {
    std::string line = LogLinePrefix(env_->Now()) + message + "\r\n";
    // Batches hold whole lines; a single line over the limit goes out alone, without an empty
    // append before it.
    if (!lines.empty() && lines.size() + line.size() > kLogBatchBytes) {
      RETURN_IF_ERROR(Append(lines));
      lines.clear();
    }
    lines += line;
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
  // Set before the write, so that after a failed append Sync reports failure instead of having
  // nothing to do.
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

// The file is closed only by its last holder.
void ActivityLog::Drop() const {
  // What was appended is in the file already; a close that fails loses
  // nothing a later Sync would have kept.
  if (file_ && file_.use_count() == 1) file_->Close().IgnoreError();
  file_.reset();
}

ActivityLog::~ActivityLog() { Drop(); }

}  // namespace maint
