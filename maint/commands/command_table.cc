#include "maint/commands/command_table.h"

#include "maint/commands/add_subscriber.h"
#include "maint/commands/date_argument.h"
#include "maint/commands/expiry_sweep.h"
#include "maint/commands/report.h"
#include "maint/commands/report_target.h"

namespace maint {

namespace {

bool IsAddWord(const std::string& word) {
  return word.size() == 2 && word[0] == '*' && word[1] >= '1' &&
         word[1] <= '5';
}
bool IsUpdateWord(const std::string& word) { return word == "UPDATE"; }
bool IsStatsWord(const std::string& word) { return word == "STATS"; }
bool IsStatsSubOnlyWord(const std::string& word) {
  return word == "STATSSUBONLY";
}

bool BeginsWithStar(const std::string& word) {
  return !word.empty() && word[0] == '*';
}

CommandOutcome RunAdd(const CommandWords& words, const RunContext& ctx) {
  const auto& w = words.word;
  AddArguments args;
  args.level = w[1][1] - '0';
  args.name = w[2] + " " + w[3];
  if (args.name == " ") {
    return CommandOutcome::Usage("No user name entered", platform::kExitUsage);
  }
  if (w[4].empty()) {
    return CommandOutcome::Usage("No expiration date entered",
                                 platform::kExitUsage);
  }
  args.dateArgument = w[4];
  // Refused before any file is opened.
  if (!ParseDateArgument(args.dateArgument, &args.date)) {
    return CommandOutcome::Usage("Improper expiration date: " +
                                     args.dateArgument + " (use " +
                                     kDateArgumentForms + ")",
                                 platform::kExitUsage);
  }
  // A later date would read back as no date, shown so by the report, and
  // a day count would then start from today.
  if (args.date.kind == DateArgument::Kind::kDate &&
      args.date.dayNumber > kLatestRealDate) {
    return CommandOutcome::Usage("Improper expiration date: " +
                                     args.dateArgument +
                                     " (the last date kept is 07/31/2147; "
                                     "NOEXP never expires)",
                                 platform::kExitUsage);
  }
  return AddOrExtendSubscriber(ctx, args,
                               UpgradeRuleFor(ctx.settings, args.level));
}

CommandOutcome RunUpdate(const CommandWords&, const RunContext& ctx) {
  // Words 2 to 5 are ignored.
  return ExpirySweep(ctx, SweepRulesFrom(ctx.settings));
}

// Word 2 is the target or a "*" word; the user name follows the "*" word,
// in words 3 and 4 or in words 4 and 5.
CommandOutcome RunStats(const CommandWords& words, const RunContext& ctx) {
  const auto& w = words.word;
  ReportArguments args;
  args.subscribersOnly = w[1] == "STATSSUBONLY";
  if (BeginsWithStar(w[2])) args.name = w[3] + " " + w[4];
  if (BeginsWithStar(w[3])) args.name = w[4] + " " + w[5];
  if (w[2].empty() || BeginsWithStar(w[2])) {
    args.target = kScreenTarget;
    args.clearScreen = true;
  } else {
    args.target = w[2];
  }
  return RunReport(ctx, args);
}

}  // namespace

const std::vector<CommandEntry>& CommandTable() {
  static const std::vector<CommandEntry> table = {
      {IsAddWord,
       RunAdd,
       {"    KESTRAVA *[?] USERNAME [+][-][# of days] or [date] or [NOEXP]",
        "            (Add or update user)",
        "            (? = upgrade level 1-5) "}},
      {IsUpdateWord,
       RunUpdate,
       {"    KESTRAVA UPDATE", "            (Check for expired users)"}},
      {IsStatsWord,
       RunStats,
       {"    KESTRAVA STATS [deflt = SCRN] [LPT1:] [FILENAME] [* Username]",
        "            (Print list of all users and expiration dates, if any)"}},
      {IsStatsSubOnlyWord,
       RunStats,
       {"    KESTRAVA STATSSUBONLY [deflt = SCRN] [LPT1:] [FILENAME] [* "
        "Username]",
        "            (Print list of subscribers only and expiration dates)"}},
  };
  return table;
}

const CommandEntry* FindCommand(const std::string& word) {
  for (const CommandEntry& entry : CommandTable()) {
    if (entry.matches(word)) return &entry;
  }
  return nullptr;
}

std::vector<std::string> UsageLines() {
  std::vector<std::string> lines = {
      "", "To enter user data use the following format:"};
  for (const CommandEntry& entry : CommandTable()) {
    lines.push_back("");
    lines.insert(lines.end(), entry.usage.begin(), entry.usage.end());
  }
  return lines;
}

}  // namespace maint
