// SPDX-License-Identifier: MIT
// The maintenance program's dispatch table: every option and every command
// in one place, each with the stage it acts at, its lines of the usage
// screen or of --help, and how its words are parsed.
//
// An option is one entry of DispatchTable(): its names (the long one
// first), its stage, the name of its value if it takes one, its --help
// lines, and either `act` (it runs alone and ends the run, as --check does)
// or nothing (a value that a command or start-up reads from the
// CommandLine, by the option's long name, as STATS reads --format).
#ifndef MAINT_COMMANDS_COMMAND_TABLE_H_
#define MAINT_COMMANDS_COMMAND_TABLE_H_

#include <map>
#include <string>
#include <vector>

#include "maint/config/command_words.h"
#include "maint/config/settings.h"
#include "maint/session/run_context.h"
#include "platform/console.h"
#include "platform/env.h"
#include "platform/status.h"

namespace maint {

// When an entry acts. The stages come in this order in every run.
enum class Stage {
  // Before anything else: looks at no file and runs alone (--help).
  kBeforeAnything,
  // Before the control file is read: sets the run up (-C), or runs alone
  // in place of start-up and command (--check).
  kBeforeStartUp,
  // Once start-up has read the control file, started the log and loaded
  // the templates: the commands, and the options that a command reads.
  kAfterStartUp,
};

// The command line taken apart: the options and the words.
struct CommandLine {
  // The words that are not options, joined with single blanks: the DOS
  // command tail that SplitCommandWords splits.
  std::string tail;
  CommandWords words;
  // The same words as typed, before upper-casing.
  CommandWords typed;
  // The words that are not options, each as the shell passed it (a file
  // name may hold blanks); empty for a DOS command tail.
  std::vector<std::string> arguments;
  // The directory the program was started in, before -C moved it: where
  // the shell expanded the words.
  std::string startDirectory;
  // Each option given, by its long name: its value, "" for a flag. A later
  // one replaces an earlier one.
  std::map<std::string, std::string> options;

  bool Has(const std::string& long_name) const {
    return options.count(long_name) != 0;
  }
  // The option's value, or "" when it was not given.
  std::string Value(const std::string& long_name) const {
    auto it = options.find(long_name);
    return it == options.end() ? std::string() : it->second;
  }
};

struct DispatchEntry {
  // An option's names, the long one first ("--help", "-h"); a command's
  // words as a suggestion offers them ("UPDATE").
  std::vector<std::string> names;
  Stage stage = Stage::kAfterStartUp;
  // An option's value as --help names it ("DIR"); "" for a flag.
  std::string value{};
  // A flag whose words follow it (--forecast [DAYS]): --flag=WORD is
  // taken as --flag WORD, as GNU programs take both.
  bool wordAfter = false;
  // A command's lines of the usage screen, the form first; an option's
  // lines of --help.
  std::vector<std::string> usage;

  // Option read by some commands only: the commands' names (word 1, upper
  // case; "*" for the grants) and how a refusal names them ("STATS and
  // STATSSUBONLY"). Given with any other command it is refused, so that
  // nothing typed is quietly dropped. Empty: the option reads no command.
  std::vector<std::string> goesWith{};
  std::string goesWithText{};
  // A directory option given again goes on from the one before when
  // relative (-C a -C b is a/b), as make and git take -C.
  bool chains = false;

  // Option: its value as typed, refused with what is wrong with it
  // (nullptr: any value is right).
  platform::Status (*parse)(const std::string& value) = nullptr;
  // Option of kBeforeStartUp that sets the run up, with its value.
  platform::Status (*apply)(const std::string& value) = nullptr;
  // Option that runs alone: does its work and shows its own failure, if
  // any; the result says how the run ends.
  platform::Status (*act)(const CommandLine& line, platform::Env* env,
                          platform::Console* console) = nullptr;

  // Command: what it refuses once the control file is read and before the
  // log is started, so that the refusal writes nothing at all (a report
  // aimed at a file of the board). OK, or the refusal.
  platform::Status (*refuse)(const CommandLine& line, const Settings& settings,
                             platform::Env* env) = nullptr;
  // Command: true when word 1 (upper case) names it.
  bool (*matches)(const std::string& word) = nullptr;
  // Command: parses words 2 to 5 (and the options it reads) into its
  // arguments and runs; words that do not form its arguments are a
  // refusal for the usage screen.
  platform::Status (*run)(const CommandLine& line,
                          const RunContext& ctx) = nullptr;

  bool IsOption() const { return run == nullptr; }
};

// The options, then the commands in the order that word 1 is tested
// against them and that the usage screen shows them.
const std::vector<DispatchEntry>& DispatchTable();

// An option given with a command that does not read it, refused for the
// usage screen; OK when every option given goes with `command` (word 1).
platform::Status RefuseOptionsOf(const CommandLine& line,
                                 const std::string& command);

// What --help and -h print: the command line in short, the date forms,
// where files are looked for and the exit statuses.
std::string HelpText();
// What --version and -V print.
std::string VersionText();

// The command that word 1 names, or nullptr.
const DispatchEntry* FindCommand(const std::string& word);

// The option that `word` names (a name, or a long name followed by "=" and
// the value), or nullptr.
const DispatchEntry* FindOption(const std::string& word);

// True for a word that is meant as an option: "-" followed by a letter or
// a second "-". "-30" and a lone "-" are words.
bool LooksLikeOption(const std::string& word);

// Takes argv[1] on apart: options wherever they stand, "--" ending them,
// the rest the words. A mistake (an unknown option, a missing or wrong
// value) is refused with the one line that says so.
platform::Status ParseCommandLine(int argc, char** argv, CommandLine* line);

// The command line of a DOS command tail, without options.
CommandLine CommandLineFromTail(const std::string& tail);

// "unknown command UPDAT (did you mean UPDATE?)" for a word 1 that names
// no command.
std::string UnknownCommandLine(const std::string& word);
// When the words begin with names of files that are there (the shell
// expanded an unquoted *1 or * into them), the line that says so and how
// to quote it; "" otherwise.
std::string ExpandedStarLine(const CommandLine& line, platform::Env* env);

// The usage screen's lines: a heading, then each command's lines, one
// empty line between two commands.
std::vector<std::string> UsageLines();

// True when the line asks for report rows (--format) on standard output,
// which then carries them alone.
bool RowsToStandardOutput(const CommandLine& line);

// The --help lines of every option, in the table's order.
std::vector<std::string> OptionHelpLines();

}  // namespace maint

#endif  // MAINT_COMMANDS_COMMAND_TABLE_H_
