// SPDX-License-Identifier: MIT
// The activity log "KESTRAVA.LOG": one dated line per event, appended.
#ifndef MAINT_CONFIG_ACTIVITY_LOG_H_
#define MAINT_CONFIG_ACTIVITY_LOG_H_

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "board/file_names.h"
#include "platform/env.h"
#include "platform/status.h"

namespace maint {

class ActivityLog {
 public:
  ActivityLog(platform::Env* env, std::string path)
      : env_(env), path_(std::move(path)) {}

  ActivityLog(const ActivityLog&) = default;
  ActivityLog& operator=(const ActivityLog& other) {
    Drop();
    env_ = other.env_;
    path_ = other.path_;
    unsynced_ = other.unsynced_;
    file_ = other.file_;
    return *this;
  }
  ~ActivityLog();

  const std::string& path() const { return path_; }

  // Appends "mm/dd/yy hh:mm  message" and CR LF, in one write at the end
  // of the file, so lines of other programs appending meanwhile never mix
  // with it. The file stays open for the rest of the command (reopened
  // after a failure); Sync makes the lines durable.
  platform::Status WriteLogLine(const std::string& message) const;
  // The same for several lines, whole lines gathered into writes of up to
  // kLogBatchBytes: each line still lands in one write, never split, and a
  // sweep's thousands of lines cost a few writes instead of one each.
  platform::Status WriteLogLines(
      const std::vector<std::string_view>& messages) const;
  static constexpr size_t kLogBatchBytes = 64 * 1024;
  // Makes the lines written so far durable (nothing to do when none was
  // written since the last time).
  platform::Status Sync() const;

 private:
  platform::Status Append(const std::string& lines) const;
  // Closes the file when no copy shares it.
  void Drop() const;

  platform::Env* env_;
  std::string path_;
  mutable bool unsynced_ = false;
  mutable std::shared_ptr<platform::WritableFile> file_;
};

// "mm/dd/yy hh:mm  " for the given time.
std::string LogLinePrefix(const platform::LocalTime& t);

}  // namespace maint

#endif  // MAINT_CONFIG_ACTIVITY_LOG_H_
