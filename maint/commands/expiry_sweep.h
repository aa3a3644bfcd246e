#ifndef MAINT_COMMANDS_EXPIRY_SWEEP_H_
#define MAINT_COMMANDS_EXPIRY_SWEEP_H_

#include <cstdint>
#include <string>

#include "maint/commands/command_outcome.h"
#include "maint/run_context.h"
#include "maint/settings.h"

namespace maint {

// What the sweep takes from the control file.
struct SweepRules {
  int16_t warnDays = 0;
  std::string renewFlag;
  int16_t maxLevel = 0;
  int16_t regUserSec = 0;
  FlagTemplates regFlags;
};

SweepRules SweepRulesFrom(const Settings& settings);

// The UPDATE command: warns callers whose date is near and expires paid
// members whose date has passed.
CommandOutcome ExpirySweep(const RunContext& ctx, const SweepRules& rules);

}  // namespace maint

#endif  // MAINT_COMMANDS_EXPIRY_SWEEP_H_
