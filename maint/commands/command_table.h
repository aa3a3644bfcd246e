// The table of the maintenance program's commands: the command words, how
// each command's words become its own arguments, the command itself and its
// lines of the usage screen.
#ifndef MAINT_COMMANDS_COMMAND_TABLE_H_
#define MAINT_COMMANDS_COMMAND_TABLE_H_

#include <string>
#include <vector>

#include "maint/command_words.h"
#include "maint/commands/command_outcome.h"
#include "maint/run_context.h"

namespace maint {

struct CommandEntry {
  // True when word 1 (upper case) names this command.
  bool (*matches)(const std::string& word);
  // Parses words 2 to 5 into the command's arguments and runs it; words
  // that do not form its arguments are a refusal for the usage screen.
  CommandOutcome (*run)(const CommandWords& words, const RunContext& ctx);
  // The command's lines of the usage screen, the form first.
  std::vector<std::string> usage;
};

// The commands in the order that word 1 is tested against them and that
// the usage screen shows them.
const std::vector<CommandEntry>& CommandTable();

// The entry that word 1 names, or nullptr.
const CommandEntry* FindCommand(const std::string& word);

// The usage screen's lines: a heading, then each command's lines, one
// empty line between two commands.
std::vector<std::string> UsageLines();

}  // namespace maint

#endif  // MAINT_COMMANDS_COMMAND_TABLE_H_
