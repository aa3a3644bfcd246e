// The activity log "KESTRAVA.LOG": one dated line per event, appended.
#ifndef MAINT_ACTIVITY_LOG_H_
#define MAINT_ACTIVITY_LOG_H_

#include <string>

#include "board/file_names.h"
#include "platform/env.h"
#include "platform/status.h"

namespace maint {

class ActivityLog {
 public:
  ActivityLog(platform::Env* env, std::string path)
      : env_(env), path_(std::move(path)) {}

  const std::string& path() const { return path_; }

  // Appends "mm/dd/yy hh:mm  message" and CR LF. The file is opened and
  // closed for every line, so each line is on disk when this returns.
  platform::Status WriteLogLine(const std::string& message) const;
  // Makes the lines written so far durable (nothing to do when none was
  // written since the last time).
  platform::Status Sync() const;

 private:
  platform::Env* env_;
  std::string path_;
  mutable bool unsynced_ = false;
};

// "mm/dd/yy hh:mm  " for the given time.
std::string LogLinePrefix(const platform::LocalTime& t);

}  // namespace maint

#endif  // MAINT_ACTIVITY_LOG_H_
