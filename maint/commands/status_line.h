// SPDX-License-Identifier: MIT
// kestrava --status: one line for a login banner or a monitoring check:
// the members, those due within WARNDAYS, those in grace, how the last
// UPDATE went by the log, and whether --check finds the board sound.
// Writes nothing.
#ifndef MAINT_COMMANDS_STATUS_LINE_H_
#define MAINT_COMMANDS_STATUS_LINE_H_

#include <cstdint>
#include <string>

#include "maint/config/data_formats.h"
#include "platform/console.h"
#include "platform/env.h"
#include "platform/status.h"

namespace maint {

inline constexpr char kStatusOption[] = "--status";

// The last UPDATE as the log tells it. The log names no command, so a run
// counts as an UPDATE by its lines: a notice of the sweep ("Warning msg
// written to: "...) or "Update completed".
struct SweepInLog {
  bool found = false;
  // The run of the sweep began within the text read (its "Program
  // started" line or the log's first line is there).
  bool whole = false;
  std::string when;  // "mm/dd/yy hh:mm" of its first line
  bool completed = false;
  std::string stoppedBy;  // otherwise: its last line, as logged
  int64_t warned = 0;
  int64_t grace = 0;
  int64_t expired = 0;
  // The last run after it that was aborted, which may have been an UPDATE
  // that stopped before it posted anything; empty when there is none.
  std::string abortedWhen;
  std::string abortedBy;
};

// Reads the log's text (lines ended by CR LF; a first line cut short is
// skipped).
SweepInLog LastSweepInLog(const std::string& log_text);

// The whole run; `json`: the same as one JSON object. OK when the board is
// sound and the last UPDATE completed with no run aborted after it; an
// ending of the board stopping the run (exit status 3) otherwise.
platform::Status ShowStatus(platform::Env* env, platform::Console* console,
                            bool json);

}  // namespace maint

#endif  // MAINT_COMMANDS_STATUS_LINE_H_
