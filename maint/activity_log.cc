#include "maint/activity_log.h"

#include <cstdio>
#include <memory>

#include "platform/first_failure.h"

namespace maint {

std::string LogLinePrefix(const platform::LocalTime& t) {
  char prefix[32];
  std::snprintf(prefix, sizeof prefix, "%02d/%02d/%02d %02d:%02d  ", t.month,
                t.day, t.year % 100, t.hour, t.minute);
  return prefix;
}

platform::Status ActivityLog::WriteLogLine(const std::string& message) const {
  std::string line = LogLinePrefix(env_->Now()) + message + "\r\n";
  std::unique_ptr<platform::WritableFile> file;
  RETURN_IF_ERROR(env_->OpenAppendable(path_, &file));
  unsynced_ = true;
  return platform::FirstFailure({file->Append(line), file->Close()});
}

platform::Status ActivityLog::Sync() const {
  if (!unsynced_) return platform::Status::OK();
  std::unique_ptr<platform::WritableFile> file;
  RETURN_IF_ERROR(env_->OpenAppendable(path_, &file));
  platform::Status s = platform::FirstFailure({file->Sync(), file->Close()});
  if (s.ok()) unsynced_ = false;
  return s;
}

}  // namespace maint
