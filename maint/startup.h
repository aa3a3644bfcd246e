// The maintenance program's start-up, its stops and the command dispatch.
#ifndef MAINT_STARTUP_H_
#define MAINT_STARTUP_H_

#include <string>

#include "maint/run_context.h"
#include "platform/status.h"

namespace maint {

// Draws the title box after clearing the screen.
void ShowBanner(platform::Console* console);

// Shows the message in blinking bright white, the usage screen, and logs
// "Program aborted: " + message. Returns Status::Ended(exit_status), or the
// log's failure.
platform::Status AbortWithUsage(const RunContext& ctx,
                                const std::string& message,
                                int exit_status = platform::kExitDone);

// Runs the whole program for one command tail: start-up, then one command.
// Ended and OK both mean exit status 0; anything else is a failure to report.
platform::Status RunMaintenance(RunContext* ctx, const std::string& tail);

}  // namespace maint

#endif  // MAINT_STARTUP_H_
