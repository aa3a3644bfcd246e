#ifndef MAINT_COMMANDS_EXPIRY_SWEEP_H_
#define MAINT_COMMANDS_EXPIRY_SWEEP_H_

#include "maint/run_context.h"
#include "platform/status.h"

namespace maint {

// The UPDATE command: warns callers whose date is near and expires paid
// members whose date has passed.
platform::Status ExpirySweep(RunContext* ctx);

}  // namespace maint

#endif  // MAINT_COMMANDS_EXPIRY_SWEEP_H_
