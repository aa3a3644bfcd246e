// Where the subscriber report goes: the screen, the print spooler or a file.
#ifndef MAINT_COMMANDS_REPORT_TARGET_H_
#define MAINT_COMMANDS_REPORT_TARGET_H_

#include <memory>
#include <string>

#include "maint/commands/report_line.h"
#include "platform/console.h"
#include "platform/env.h"
#include "platform/status.h"

namespace maint {

inline constexpr char kScreenTarget[] = "SCRN:";

class ReportTarget {
 public:
  virtual ~ReportTarget() = default;
  // The line of record `record_number` (AppendReportLine); `grace_end` is
  // the last day of grace of a member in grace, 0 for any other caller.
  virtual platform::Status WriteRecordLine(int64_t record_number,
                                           const UserRecord& record,
                                           int32_t expiry, int32_t today,
                                           int32_t grace_end) = 0;
  virtual platform::Status Close() = 0;
};

// True for the DOS printer device names, which go to the print spooler.
bool IsPrinterDevice(const std::string& target);

// "SCRN:" is the screen, a printer device name the spooler, and any other
// word a file (a DOS path), created or emptied.
platform::Status OpenReportTarget(platform::Env* env,
                                  platform::Console* console,
                                  const std::string& target,
                                  std::unique_ptr<ReportTarget>* result);

}  // namespace maint

#endif  // MAINT_COMMANDS_REPORT_TARGET_H_
