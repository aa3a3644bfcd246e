// SPDX-License-Identifier: MIT
#ifndef MAINT_COMMANDS_ADD_SUBSCRIBER_H_
#define MAINT_COMMANDS_ADD_SUBSCRIBER_H_

#include <cstdint>
#include <string>
#include <vector>

#include "maint/commands/date_argument.h"
#include "maint/config/settings.h"
#include "maint/session/run_context.h"
#include "platform/status.h"

namespace maint {

// The words of a *1 to *5 command.
struct AddArguments {
  int level = 0;             // 1 to 5: the digit of word 1
  std::string name;          // word 2, a blank, word 3 (upper case)
  std::string dateArgument;  // word 4, as typed
  DateArgument date;         // word 4, read
  std::string note;          // --note, UTF-8: kept in the ledger only
};

// What an upgrade to one level grants, from the control file.
struct UpgradeRule {
  int16_t upgUserSec = 0;
  board::FlagTemplates upgFlags;
  int16_t netCredit = 0;
  // Cleared, so that the sweep reminds once more before the new date and a
  // member in grace is in grace no longer: every reminder stage's flag
  // (RENEWFLAG) and GRACEFLAG.
  std::vector<std::string> clearedFlags;
};

// The control file's rule for `level` (1 to 5).
UpgradeRule UpgradeRuleFor(const Settings& settings, int level);

// The *1 to *5 command: grants the level to the named caller and sets or
// extends the caller's date by the date argument.
platform::Status AddOrExtendSubscriber(const RunContext& ctx,
                                       const AddArguments& args,
                                       const UpgradeRule& rule);

}  // namespace maint

#endif  // MAINT_COMMANDS_ADD_SUBSCRIBER_H_
