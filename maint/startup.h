// SPDX-License-Identifier: MIT
// The maintenance program's start-up, its stops and the command dispatch.
#ifndef MAINT_STARTUP_H_
#define MAINT_STARTUP_H_

#include <string>

#include "maint/commands/command_table.h"
#include "maint/session/run_context.h"
#include "platform/status.h"

namespace maint {

// Draws the title box after clearing the screen.
void ShowBanner(platform::Console* console);

// Shows the message in blinking bright white, the usage screen, and logs
// "Program aborted: " + message (once the log is started). Returns
// Status::Ended(kind) with `line` for stderr (by default the message,
// and for a mistake in what was typed a pointer to --help), or the log's
// failure.
platform::Status AbortWithUsage(const RunContext& ctx,
                                const std::string& message,
                                platform::Status::Code kind,
                                const std::string& line = "");

// Runs the whole program for one command line: start-up, then one command.
// An Ended status has been shown and logged already and carries the exit
// status; anything else is a failure to report on stderr, which has been
// written to the log too when the log had been started.
platform::Status RunMaintenance(RunContext* ctx, const CommandLine& line);
// The same for a command tail without options.
platform::Status RunMaintenance(RunContext* ctx, const std::string& tail);

}  // namespace maint

#endif  // MAINT_STARTUP_H_
