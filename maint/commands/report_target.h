// SPDX-License-Identifier: MIT
// Where the subscriber report goes: the screen, the print spooler or a file.
#ifndef MAINT_COMMANDS_REPORT_TARGET_H_
#define MAINT_COMMANDS_REPORT_TARGET_H_

#include <memory>
#include <string>
#include <vector>

#include "maint/commands/report_line.h"
#include "maint/config/data_formats.h"
#include "maint/config/settings.h"
#include "maint/sweep/reminder_ladder.h"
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
                                           const board::UserRecord& record,
                                           int32_t expiry, int32_t today,
                                           int32_t grace_end) = 0;
  virtual platform::Status Close() = 0;
};

// True for the DOS printer device names, which go to the print spooler.
bool IsPrinterDevice(const std::string& target);

// A file the board uses, where the settings put it, and what it is.
struct BoardFile {
  std::string path;  // a DOS path
  std::string what;  // "the host's user file"
};

// Every file of the board that a report must never write over: the
// control file, the templates, the log and the ledger, USERS.BBS,
// ALIAS.BBS, KESTRAVA.DAT, the five message base files, KESTRAVA.JNL and
// KESTRAVA.BAD, MBUNLOCK.NOW and the door information files.
std::vector<BoardFile> BoardFilesOf(const Settings& settings);

// Refuses (exit status 2) a report file that is one of the board's files,
// however it is written: in another case, through a symbolic link, as a
// hard link of it. A door information file (dorinfo1.def, DOOR.SYS,
// DOOR32.SYS) is refused wherever it lies, as is an existing door display
// file (.ANS or .ASC), since their directory is the host's to choose.
platform::Status RefuseBoardFile(platform::Env* env, const Settings& settings,
                                 const std::string& target);

// "SCRN:" is the screen, a printer device name the spooler, and any other
// word a file (a DOS path), created or emptied.
platform::Status OpenReportTarget(platform::Env* env,
                                  platform::Console* console,
                                  const std::string& target,
                                  std::unique_ptr<ReportTarget>* result);

// The names of the report's fields, as the CSV header and the JSON keys
// give them.
const std::vector<std::string>& ReportFieldNames();

// The state a row gives for an expiration value: "member" (a date),
// "expired", "permanent", "new" (no date given yet) or "no date" (a value
// past every date).
std::string ReportState(int32_t expiry);

// The report's row of one caller; `grace_end` as for WriteRecordLine.
std::vector<DataValue> ReportRow(int64_t record_number,
                                 const board::UserRecord& record,
                                 int32_t expiry, int32_t today,
                                 const std::vector<ReminderStage>& stages,
                                 int32_t grace_end = 0);

// The same targets for rows of `format`; "SCRN:" is standard output, as it
// stands (never paged).
platform::Status OpenDataTarget(platform::Env* env, platform::Console* console,
                                const std::string& target, DataFormat format,
                                std::vector<ReminderStage> stages,
                                std::unique_ptr<ReportTarget>* result);

}  // namespace maint

#endif  // MAINT_COMMANDS_REPORT_TARGET_H_
