#ifndef MAINT_COMMANDS_REPORT_H_
#define MAINT_COMMANDS_REPORT_H_

#include "maint/run_context.h"
#include "platform/status.h"

namespace maint {

// The STATS and STATSSUBONLY commands, with ctx->words as given.
platform::Status RunReport(RunContext* ctx);

}  // namespace maint

#endif  // MAINT_COMMANDS_REPORT_H_
