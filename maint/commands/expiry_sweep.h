// SPDX-License-Identifier: MIT
#ifndef MAINT_COMMANDS_EXPIRY_SWEEP_H_
#define MAINT_COMMANDS_EXPIRY_SWEEP_H_

#include <cstdint>
#include <string>

#include "maint/config/settings.h"
#include "maint/session/run_context.h"
#include "maint/sweep/sweep_decision.h"
#include "platform/status.h"

namespace maint {

// The UPDATE command: warns callers whose date is near and expires paid
// members whose date has passed.
platform::Status ExpirySweep(const RunContext& ctx, const SweepRules& rules);

}  // namespace maint

#endif  // MAINT_COMMANDS_EXPIRY_SWEEP_H_
