// SPDX-License-Identifier: MIT
#ifndef MAINT_COMMANDS_REPORT_H_
#define MAINT_COMMANDS_REPORT_H_

#include <string>

#include "maint/config/data_formats.h"
#include "maint/session/run_context.h"
#include "platform/status.h"

namespace maint {

// The words of a STATS or STATSSUBONLY command.
struct ReportArguments {
  std::string target;  // "SCRN:", a printer device name or a file
  std::string name;    // the one caller to list; empty for the whole list
  bool clearScreen = false;
  bool subscribersOnly = false;  // STATSSUBONLY
  // --format: rows for a script in place of the report's lines.
  bool rows = false;
  DataFormat format = DataFormat::kCsv;
};

// True when the rows of --format go to standard output: no target word, or
// "SCRN:".
bool RowsToStandardOutput(const ReportArguments& args);

// The STATS and STATSSUBONLY commands. A name that no record carries is a
// refusal for the usage screen, with nothing written.
platform::Status RunReport(const RunContext& ctx, const ReportArguments& args);

}  // namespace maint

#endif  // MAINT_COMMANDS_REPORT_H_
