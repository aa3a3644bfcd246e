// SPDX-License-Identifier: MIT
#include "maint/commands/command_table.h"

#include <algorithm>
#include <cstdio>

#include "board/file_names.h"
#include "board/identity.h"
#include "maint/check/board_check.h"
#include "maint/commands/add_subscriber.h"
#include "maint/commands/date_argument.h"
#include "maint/commands/expiry_sweep.h"
#include "maint/commands/html_report.h"
#include "maint/commands/notices.h"
#include "maint/commands/report.h"
#include "maint/commands/report_target.h"
#include "maint/commands/status_line.h"
#include "maint/config/control_file.h"
#include "maint/config/data_formats.h"
#include "maint/config/nearest_name.h"
#include "maint/records/history.h"
#include "maint/records/ledger.h"
#include "maint/session/board_session.h"
#include "maint/session/board_view.h"
#include "maint/session/run_context.h"
#include "maint/sweep/forecast.h"
#include "platform/working_directory.h"

namespace maint {

namespace {

// The length is tested first, so both characters exist when they are read; "*0", "*12" and a bare
// "*" are no add words. RunAdd reads the level from the second character on the strength of this
// test.
bool IsAddWord(const std::string& word) {
  return word.size() == 2 && word[0] == '*' && word[1] >= '1' &&
         word[1] < '1' + board::kPaidLevels;
}
bool IsUpdateWord(const std::string& word) { return word == "UPDATE"; }
bool IsStatsWord(const std::string& word) { return word == "STATS"; }
bool IsStatsSubOnlyWord(const std::string& word) {
  return word == "STATSSUBONLY";
}

// Looks at the first character only, so "*", "*1" and "*JOHN" all count. The empty test comes
// first because a word that was not typed is an empty string here.
bool BeginsWithStar(const std::string& word) {
  return !word.empty() && word[0] == '*';
}

// An option that a command reads, given with one that does not: refused,
// so that nothing typed is quietly dropped.
platform::Status RefuseOption(const CommandLine& line,
                              const std::string& option,
                              const std::string& goes_with) {
  if (!line.Has(option)) return platform::Status::OK();
  return platform::Status::Usage(option + " goes with " + goes_with + " only",
                                 platform::Status::Code::kRefused);
}

// The target word of STATS: word 2, unless it is empty or a "*" word.
bool StatsToScreen(const CommandWords& words) {
  return words.word[2].empty() || BeginsWithStar(words.word[2]);
}

// Turns the words into AddArguments and refuses what is wrong with them before
// AddOrExtendSubscriber is called. "*2 JOHN SMITH +30" gives level 2, the name "JOHN SMITH" and
// the date argument "+30".
platform::Status RunAdd(const CommandLine& line, const RunContext& ctx) {
  const auto& w = line.words.word;
  AddArguments args;
  // Holds only for a word that IsAddWord has accepted: '3' - '0' gives 3, and the second character
  // is known to be there.
  args.level = w[1][1] - '0';
  args.name = w[2] + " " + w[3];
  // With words 2 and 3 both empty the name is just the joining blank. One name word alone gives
  // "JOHN " and gets past this test.
  if (args.name == " ") {
    return platform::Status::Usage("No user name entered",
                                   platform::Status::Code::kRefused);
  }
  if (w[4].empty()) {
    return platform::Status::Usage("No expiration date entered",
                                   platform::Status::Code::kRefused);
  }
  args.dateArgument = w[4];
  // Refused before any file is opened.
  if (!ParseDateArgument(args.dateArgument, &args.date)) {
    return platform::Status::Usage(
        "Improper expiration date: " + args.dateArgument + " (use " +
            kDateArgumentForms + ")",
        platform::Status::Code::kRefused);
  }
  // A later date would read back as no date, shown so by the report, and
  // a day count would then start from today.
  if (args.date.kind == DateArgument::Kind::kDate &&
      args.date.dayNumber > kLatestRealDate) {
    // Only a date typed in full is compared with the limit. A day count such as +30 has no day of
    // its own until it is added to the stored date, which is not at hand here.
    return platform::Status::Usage(
        "Improper expiration date: " + args.dateArgument +
            " (the last date kept is 07/31/2147; "
            "NOEXP never expires)",
        platform::Status::Code::kRefused);
  }
  if (line.Has("--note")) {
    args.note = line.Value("--note");
    // Kept in the ledger only: without one the note would be lost.
    if (!ctx.settings.ledger) {
      // Ends as BoardStopped and not as Usage, unlike the checks above: the words are in order,
      // and it is a setting of the board that stands in the way.
      return platform::Status::BoardStopped(
          "--note is kept in the ledger only, and KESTRAVA.CTL does not set "
          "LEDGER YES; nothing was done");
    }
  }
  // The rule is looked up by the level just read, so the level in `args` and the rule handed over
  // belong together; a caller that changes one must change the other.
  return AddOrExtendSubscriber(ctx, args,
                               UpgradeRuleFor(ctx.settings, args.level));
}

// The command line has no name here because nothing on it alters the sweep. An option such as
// --note, given with UPDATE, is for RefuseOptionsOf to turn down.
platform::Status RunUpdate(const CommandLine&, const RunContext& ctx) {
  // Words 2 to 5 are ignored.
  return ExpirySweep(ctx, SweepRulesFrom(ctx.settings));
}

// Word 2 is the target or a "*" word; the user name follows the "*" word,
// in words 3 and 4 or in words 4 and 5. A file keeps its name as typed; the
// device names are read in any case.
ReportArguments StatsArguments(const CommandLine& line) {
  // "STATS * JOHN SMITH" has the "*" in word 2: the name is words 3 and 4 and the target is the
  // screen. "STATS list.txt * JOHN SMITH" has it in word 3: the name is words 4 and 5 and the
  // target is list.txt. Both RefuseStats and RunStats build their arguments here, so the target
  // that was checked is the one that is written.
  const auto& w = line.words.word;
  ReportArguments args;
  args.subscribersOnly = w[1] == "STATSSUBONLY";
  if (line.Has("--format")) {
    args.rows = true;
    // Checked when the line was taken apart.
    ParseDataFormat(line.Value("--format"), &args.format);
  }
  // A "*" with no words after it makes the name a single blank, which is not the same as the empty
  // name of a line without "*". If words 2 and 3 both begin with "*", the second test overwrites
  // the first.
  if (BeginsWithStar(w[2])) args.name = w[3] + " " + w[4];
  if (BeginsWithStar(w[3])) args.name = w[4] + " " + w[5];
  if (StatsToScreen(line.words)) {
    // The screen is cleared only when it is the default. A typed SCRN: takes the next branch,
    // which leaves clearScreen alone.
    args.target = kScreenTarget;
    args.clearScreen = true;
  } else if (w[2] == kScreenTarget || IsPrinterDevice(w[2])) {
    args.target = w[2];
  } else {
    // `words` and `typed` are two splits of the same tail, so index 2 must mean the same word in
    // both; here the spelling matters, above only the match.
    args.target = line.typed.word[2];
  }
  return args;
}

// A "*" that the shell replaced by the names of the directory's files: the
// words before the first "*" word (or all of them) may hold at most one
// target, so two of them that name existing files are the shell's doing.
// So is one such file with words after the target and no "*" word: a
// directory of one file (with -C, the one the command was typed in) gives
// "STATS notes.txt JOHN SMITH", which would list everybody into a new file.
// Whether `word` names a file here or where the command was typed (the
// shell expanded its words there, before -C moved the run).
bool NamesAFile(const CommandLine& line, platform::Env* env,
                const std::string& word) {
  // With -C /bbs typed in /home/op, "notes.txt" is looked for in /bbs and then as
  // /home/op/notes.txt. A word that begins with "/" means the same file from either directory, so
  // the second look is left out for it.
  return env->FileExists(word) ||
         (!line.startDirectory.empty() && word[0] != '/' &&
          env->FileExists(line.startDirectory + "/" + word));
}

platform::Status RefuseExpandedStar(const CommandLine& line,
                                    platform::Env* env) {
  // The words as the shell gave them, so that a file name with a blank in
  // it is one name; a DOS command tail has only its split words.
  std::vector<std::string> after_command;
  // The first argument is the command itself and is skipped; the test for an empty list also keeps
  // begin() + 1 valid. The other branch gives four entries whether typed or not, which is why
  // empty words are passed over further down.
  if (!line.arguments.empty()) {
    after_command.assign(line.arguments.begin() + 1, line.arguments.end());
  } else {
    for (int i = 2; i <= 5; ++i) after_command.push_back(line.typed.word[i]);
  }
  std::vector<std::string> files;
  bool star = false;
  // Four names are enough to tell it and to show it.
  for (const std::string& word : after_command) {
    // Stopping here may leave a later "*" unseen, but that does no harm: two files or more are
    // refused whatever `star` says.
    if (files.size() == 4) break;
    // What follows the "*" is a caller's name, so a file that happens to be called JOHN must not
    // count. The scan ends at the "*".
    if (BeginsWithStar(word)) {
      star = true;
      break;
    }
    if (word.empty()) continue;
    if (NamesAFile(line, env, word)) files.push_back(word);
  }
  const bool words_after_target =
      after_command.size() > 1 && !after_command[1].empty();
  // No file passes. One file passes with a "*" ("STATS notes.txt * JOHN SMITH") or with nothing
  // after the target ("STATS notes.txt"). One file with more words and no "*" is refused, as are
  // two files or more.
  if (files.size() < 2 && (files.empty() || star || !words_after_target)) {
    return platform::Status::OK();
  }
  std::string names;
  for (const std::string& name : files) {
    names += (names.empty() ? "" : " ") + name;
  }
  return platform::Status::Refused("the shell put file names (" + names +
                                   ") in place of *; nothing "
                                   "written. Quote the *: kestrava " +
                                   line.typed.word[1] + " '*' JOHN SMITH");
}

// Shared by STATS and STATSSUBONLY as their `refuse` step. The expanded "*" is looked for first,
// since StatsArguments would take a file name put in by the shell for the target. The screen and
// the printers name no file, so only other targets go on to RefuseBoardFile.
platform::Status RefuseStats(const CommandLine& line, const Settings& settings,
                             platform::Env* env) {
  RETURN_IF_ERROR(RefuseExpandedStar(line, env));
  const ReportArguments args = StatsArguments(line);
  if (args.target == kScreenTarget || IsPrinterDevice(args.target)) {
    return platform::Status::OK();
  }
  return RefuseBoardFile(env, settings, args.target);
}

platform::Status RunStats(const CommandLine& line, const RunContext& ctx) {
  return RunReport(ctx, StatsArguments(line));
}

// ---- Options ---------------------------------------------------------

platform::Status ShowHelp(const CommandLine&, platform::Env*,
                          platform::Console* console) {
  console->Write(HelpText());
  return platform::Status::OK();
}

platform::Status ShowVersion(const CommandLine&, platform::Env*,
                             platform::Console* console) {
  console->Write(VersionText());
  return platform::Status::OK();
}

// Writes to standard error by itself, so its return value carries the end of the run and the lines
// here are the explanation. CheckBoard is not called when the format is refused.
platform::Status RunCheck(const CommandLine& line, platform::Env* env,
                          platform::Console* console) {
  // Starting from JSON lets a plain --check past the CSV test below. It does not select JSON
  // output: that depends on whether --format was given.
  DataFormat format = DataFormat::kJson;
  // Checked when the line was taken apart.
  if (line.Has("--format")) ParseDataFormat(line.Value("--format"), &format);
  if (format == DataFormat::kCsv) {
    std::fputs(
        "kestrava: --check gives its report as text or with --format json; "
        "it has no CSV form\n",
        stderr);
    return platform::Status::Ended(platform::Status::Code::kRefused);
  }
  // CSV has been refused by now, so the presence of --format can only mean JSON.
  platform::Status checked = CheckBoard(env, console, line.Has("--format"));
  // The report is on stdout; a cron job's mail shows this line.
  if (!checked.ok()) {
    console->WriteFailure();
    std::fputs(
        "kestrava: --check found problems with the board; its report "
        "lists them\n",
        stderr);
  }
  return checked;
}

// Only checks the value; the string itself is stored, and each command that reads --format parses
// it again. The message is the tail of a sentence that ParseCommandLine begins: "option --format
// xml: is csv or json".
platform::Status ParseFormat(const std::string& value) {
  DataFormat format;
  return ParseDataFormat(value, &format)
             ? platform::Status::OK()
             : platform::Status::Refused("is csv or json");
}

// --history [FIRST LAST]
platform::Status RunHistory(const CommandLine& line, platform::Env* env,
                            platform::Console* console) {
  // An option that runs alone has no command word before its words, so "--history JOHN SMITH" has
  // JOHN in word 1 and SMITH in word 2. The same count holds for the other options below.
  const auto& w = line.words.word;
  std::string name;
  if (!w[1].empty() || !w[2].empty()) name = w[1] + " " + w[2];
  std::string wrong;
  // Refuses a third word, and a name of which one half is missing: "--history JOHN" makes the name
  // "JOHN ", not empty, with word 2 empty. An empty name goes through and means every caller.
  if (!w[3].empty() || (!name.empty() && (w[1].empty() || w[2].empty()))) {
    wrong = "--history takes a caller's first and last name, or nothing";
  }
  platform::Status s = wrong.empty() ? ShowHistory(env, console, name)
                                     : platform::Status::Refused(wrong);
  if (s.ok()) return s;
  // Has to come before the Write, so that the failure goes to standard error and does not mix with
  // rows that a script reads from standard output.
  console->MoveTextToStandardError();
  console->Write("kestrava: " + s.message() + "\n");
  return s;
}

// --forecast [DAYS], with --format for rows.
platform::Status RunForecast(const CommandLine& line, platform::Env* env,
                             platform::Console* console) {
  const auto& w = line.words.word;
  int nights = 0;
  // Word 1 goes to ParseForecastNights even when it is empty, so the default number of nights is
  // settled there and not here. ParseCommandLine brings both "--forecast 30" and "--forecast=30"
  // to word 1.
  platform::Status s = w[2].empty()
                           ? ParseForecastNights(w[1], &nights)
                           : platform::Status::Refused(
                                 std::string(kForecastOption) +
                                 " takes one number of nights, or nothing");
  DataFormat format = DataFormat::kCsv;
  const bool rows = line.Has("--format");
  // Checked when the line was taken apart.
  if (rows) ParseDataFormat(line.Value("--format"), &format);
  // Runs only when the number was accepted, since `nights` has no meaning otherwise. `format`
  // counts only when `rows` is true; CSV is just its starting value.
  if (s.ok()) s = ShowForecast(env, console, nights, rows, format);
  if (s.ok()) return s;
  console->MoveTextToStandardError();
  console->Write("kestrava: " + s.message() + "\n");
  return s;
}

// --notices [FIRST LAST], --notices --text NUMBER
platform::Status RunNotices(const CommandLine& line, platform::Env* env,
                            platform::Console* console) {
  const auto& w = line.words.word;
  std::string name;
  if (!w[1].empty() || !w[2].empty()) name = w[1] + " " + w[2];
  const bool text = line.Has(kNoticeTextOption);
  std::string wrong;
  if (!w[3].empty() || (!name.empty() && (w[1].empty() || w[2].empty()))) {
    wrong = "--notices takes a caller's first and last name, or nothing";
  } else if (text && (!name.empty() || line.Has("--format"))) {
    // A number picks one notice, so a name to filter by or a row format would have nothing to act
    // on; they are refused and not ignored.
    wrong =
        "--notices --text NUMBER shows one notice; it takes no name and "
        "no --format";
  }
  DataFormat format = DataFormat::kCsv;
  // Checked when the line was taken apart.
  if (line.Has("--format")) ParseDataFormat(line.Value("--format"), &format);
  // The number given with --text has passed CheckNoticeNumber, which std::stoi leans on here: it
  // throws on text that is no number. 0 is what ShowNotices gets when --text is absent, so 0 must
  // not become a valid notice number.
  platform::Status s =
      wrong.empty()
          ? ShowNotices(env, console, name,
                        text ? std::stoi(line.Value(kNoticeTextOption)) : 0,
                        line.Has("--format"), format)
          : platform::Status::Refused(wrong);
  if (s.ok()) return s;
  console->MoveTextToStandardError();
  console->Write("kestrava: " + s.message() + "\n");
  return s;
}

// --status, with --format json for one JSON object.
platform::Status RunStatus(const CommandLine& line, platform::Env* env,
                           platform::Console* console) {
  std::string wrong;
  DataFormat format = DataFormat::kCsv;
  // Checked when the line was taken apart.
  if (line.Has("--format")) ParseDataFormat(line.Value("--format"), &format);
  if (!line.words.word[1].empty()) {
    wrong = "--status takes no words";
  } else if (line.Has("--format") && format != DataFormat::kJson) {
    // `format` begins as CSV, so the presence of the option has to be tested as well; otherwise a
    // plain --status would be refused.
    wrong = "--status takes --format json only";
  }
  // ShowStatus can fail with an empty message, when its own line has already told the story; the
  // general sentence below is used then. A refusal made here has its text in `wrong`, and that
  // text is shown.
  platform::Status s = wrong.empty()
                           ? ShowStatus(env, console, line.Has("--format"))
                           : platform::Status::Refused(wrong);
  if (s.ok()) return s;
  console->MoveTextToStandardError();
  // The line on standard output says what; a cron job's mail shows this.
  console->Write("kestrava: " +
                 (wrong.empty() && s.message().empty()
                      ? std::string("the board or its last UPDATE wants a "
                                    "look: the status line says why")
                      : s.message()) +
                 "\n");
  return s;
}

// --report FILE.html
platform::Status RunHtmlReport(const CommandLine& line, platform::Env* env,
                               platform::Console* console) {
  // The file name is the option's value and not a word, so "--report out.html more" is refused for
  // the word "more". Both refusals are decided before WriteHtmlReport can touch a file.
  platform::Status s =
      !line.words.word[1].empty()
          ? platform::Status::Refused("--report takes one file name")
      : line.Has("--format")
          ? platform::Status::Refused(
                "--report writes HTML; it takes no "
                "--format")
          : WriteHtmlReport(env, console, line.Value(kReportOption));
  if (s.ok()) return s;
  console->MoveTextToStandardError();
  console->Write("kestrava: " + s.message() + "\n");
  return s;
}

// An empty value comes from "--report=" or from an empty quoted argument. ParseCommandLine then
// leaves the value out of its message: "option --report: names no file".
platform::Status ParseReportFile(const std::string& value) {
  return value.empty() ? platform::Status::Refused("names no file")
                       : platform::Status::OK();
}

// --names: for the shell's completion.
platform::Status RunNames(const CommandLine&, platform::Env* env,
                          platform::Console* console) {
  platform::Status s = ShowCallerNames(env, console);
  if (s.ok()) return s;
  console->MoveTextToStandardError();
  console->Write("kestrava: " + s.message() + "\n");
  return s;
}

// RunRecover relies on this check: it compares with "undo" only and takes anything else for
// "finish". A third word allowed here would finish the change unless RunRecover is taught it too.
// Capitals are not accepted.
platform::Status ParseRecover(const std::string& value) {
  return value == "undo" || value == "finish"
             ? platform::Status::OK()
             : platform::Status::Refused("is undo or finish");
}

// --recover undo|finish: the sysop's way out of a refused recovery.
platform::Status RunRecover(const CommandLine& line, platform::Env* env,
                            platform::Console* console) {
  // Runs before the usual start-up, so it fills a RunContext of its own. The order matters: the
  // settings give the directories, the directories give the user file and the log, and the session
  // is built from the context once these are set. If the control file cannot be read, no session
  // is opened.
  RunContext ctx(env, console);
  platform::Status s = ReadBoardControlFile(env, &ctx.settings);
  if (s.ok()) {
    // The directory and the file name are joined as they stand, so bbsDirectory must already end
    // with its separator; the same goes for logDirectory below.
    ctx.userFilePath = ctx.settings.bbsDirectory + board::kUserFileName;
    // Comes before the log and the session are set up, so that files they create are covered by
    // it.
    env->GiveNewFilesTheOwnerOf(ctx.userFilePath);
    ctx.log = ActivityLog(env, ctx.settings.logDirectory + board::kLogFileName);
    BoardSession session(ctx);
    s = session.ForceRecovery(line.Value("--recover") == "undo"
                                  ? platform::Journal::Direction::kUndo
                                  : platform::Journal::Direction::kFinish);
  }
  if (s.ok()) return s;
  console->MoveTextToStandardError();
  console->Write("kestrava: " + s.message() + "\n");
  return s;
}

// Sees the value as typed, before ParseCommandLine joins a relative directory to an earlier one.
platform::Status ParseDirectory(const std::string& value) {
  return value.empty() ? platform::Status::Refused("names no directory")
                       : platform::Status::OK();
}

platform::Status ChangeToBoard(const std::string& directory) {
  return platform::ChangeDirectory(directory);
}

}  // namespace

// To add an option: one entry below, in the place --help lists it. A flag
// has no `value`; an option that runs alone has `act`; one that a command
// reads has neither, and the command asks line.Value("--name").
const std::vector<DispatchEntry>& DispatchTable() {
  // The first name of an option is the key under which ParseCommandLine stores its value, so code
  // asks for Has("--board") even when -C was typed; putting the short name first would break such
  // calls. The table is built once and stays for the whole run, so the pointers and references
  // into it that the functions below hand out or keep remain valid.
  static const std::vector<DispatchEntry> table = {
      {.names = {"--help", "-h"},
       .stage = Stage::kBeforeAnything,
       .usage = {"  -h, --help           show this help and end"},
       .act = ShowHelp},
      {.names = {"--version", "-V"},
       .stage = Stage::kBeforeAnything,
       .usage = {"  -V, --version        show the program's name and version "
                 "and end"},
       .act = ShowVersion},
      {.names = {"--board", "-C"},
       .stage = Stage::kBeforeStartUp,
       .value = "DIR",
       .usage = {"  -C DIR, --board DIR  work in DIR, the board's directory "
                 "(as make -C does)"},
       .chains = true,
       .parse = ParseDirectory,
       .apply = ChangeToBoard},
      {.names = {kCheckOption},
       .stage = Stage::kBeforeStartUp,
       .usage = {"  --check              report what is wrong with the "
                 "board's set-up; writes",
                 "                       nothing (status 0: board OK, 3: "
                 "problems found)"},
       .act = RunCheck},
      {.names = {"--recover"},
       .stage = Stage::kBeforeStartUp,
       .value = "undo|finish",
       .usage = {"  --recover undo|finish",
                 "                       when every command refuses an "
                 "interrupted change that",
                 "                       another program wrote over: put "
                 "back, or finish,",
                 "                       what is still the change's, and say "
                 "per file what",
                 "                       was done"},
       .parse = ParseRecover,
       .act = RunRecover},
      {.names = {"--history"},
       .stage = Stage::kBeforeStartUp,
       .usage = {"  --history [FIRST LAST]",
                 "                       list the ledger (LEDGER YES), for "
                 "one caller or all:",
                 "                       a table on a terminal, its CSV "
                 "lines otherwise"},
       .act = RunHistory},
      {.names = {kForecastOption},
       .stage = Stage::kBeforeStartUp,
       .wordAfter = true,
       .usage = {"  --forecast [DAYS]    what the nightly UPDATEs of the next "
                 "DAYS nights (30,",
                 "                       at most 366) would send if nobody "
                 "renewed; writes",
                 "                       nothing"},
       .act = RunForecast},
      {.names = {kNoticesOption},
       .stage = Stage::kBeforeStartUp,
       .usage = {"  --notices [FIRST LAST]",
                 "                       list the notices posted on the "
                 "notices' board, newest",
                 "                       first, for one caller or all; "
                 "writes nothing"},
       .act = RunNotices},
      {.names = {kStatusOption},
       .stage = Stage::kBeforeStartUp,
       .usage = {"  --status             one line: members, those due, in "
                 "grace, the last UPDATE",
                 "                       and the board's soundness (status 0: "
                 "all well, 3: not)"},
       .act = RunStatus},
      {.names = {kReportOption},
       .stage = Stage::kBeforeStartUp,
       .value = "FILE",
       .usage = {"  --report FILE        the membership at a glance: one HTML "
                 "file of a summary,",
                 "                       charts and the callers (it holds "
                 "their names)"},
       .parse = ParseReportFile,
       .act = RunHtmlReport},
      {.names = {kNamesOption},
       .stage = Stage::kBeforeStartUp,
       .usage = {"  --names              the callers' names, one a line, for "
                 "the shell's",
                 "                       completion; writes nothing"},
       .act = RunNames},
      {.names = {kNoticeTextOption},
       .value = "NUMBER",
       .usage = {"  --text NUMBER        with --notices: that notice's text, "
                 "as the member",
                 "                       reads it"},
       .goesWith = {kNoticesOption},
       .goesWithText = kNoticesOption,
       .parse = CheckNoticeNumber},
      {.names = {"--format"},
       .value = "csv|json",
       .usage = {"  --format csv|json    with STATS or STATSSUBONLY: rows "
                 "for scripts, to",
                 "                       standard output or the named file, "
                 "never paged;",
                 "                       with --forecast or --notices: their "
                 "rows on standard",
                 "                       output; with --check (json): the "
                 "check as one object"},
       .goesWith = {"STATS", "STATSSUBONLY"},
       .goesWithText = "STATS and STATSSUBONLY",
       .parse = ParseFormat},
      {.names = {"--note"},
       .value = "TEXT",
       .usage = {"  --note TEXT          with *1 to *5: a note of at most "
                 "200 characters,",
                 "                       kept in the ledger only"},
       .goesWith = {"*"},
       .goesWithText = "*1 to *5",
       .parse = CheckNote},
      {.names = {"*1", "*2", "*3", "*4", "*5"},
       .usage = {"    KESTRAVA *[?] USERNAME [+][-][# of days] or [date] or "
                 "[NOEXP]",
                 "            (Add or update user)",
                 "            (? = upgrade level 1-5) "},
       .matches = IsAddWord,
       .run = RunAdd},
      {.names = {"UPDATE"},
       .usage = {"    KESTRAVA UPDATE",
                 "            (Check for expired users)"},
       .matches = IsUpdateWord,
       .run = RunUpdate},
      {.names = {"STATS"},
       .usage = {"    KESTRAVA STATS [deflt = SCRN] [LPT1:] [FILENAME] [* "
                 "Username]",
                 "            (Print list of all users and expiration dates, "
                 "if any)",
                 "            (One user: KESTRAVA STATS '*' JOHN SMITH, the * "
                 "in quotes)"},
       .refuse = RefuseStats,
       .matches = IsStatsWord,
       .run = RunStats},
      {.names = {"STATSSUBONLY"},
       .usage = {"    KESTRAVA STATSSUBONLY [deflt = SCRN] [LPT1:] [FILENAME] "
                 "[* Username]",
                 "            (Print list of subscribers only and expiration "
                 "dates)"},
       .refuse = RefuseStats,
       .matches = IsStatsSubOnlyWord,
       .run = RunStats},
  };
  return table;
}

// Goes through the options in table order and stops at the first one that does not belong: "UPDATE
// --note x" gives "--note goes with *1 to *5 only". --text names only --notices as its partner, so
// every command refuses it.
platform::Status RefuseOptionsOf(const CommandLine& line,
                                 const std::string& command) {
  // The five add words are folded into the single "*" that the goesWith list of --note holds: "*3"
  // becomes "*" and matches.
  const std::string named = IsAddWord(command) ? "*" : command;
  for (const DispatchEntry& entry : DispatchTable()) {
    // An option with an empty goesWith, such as --board, is not tied to a command and is passed
    // over here.
    if (!entry.IsOption() || entry.goesWith.empty()) continue;
    const std::string& option = entry.names.front();
    // With an option that runs alone (--notices --text 3) no command runs.
    if (std::find(entry.goesWith.begin(), entry.goesWith.end(), named) !=
        entry.goesWith.end()) {
      continue;
    }
    RETURN_IF_ERROR(RefuseOption(line, option, entry.goesWithText));
  }
  return platform::Status::OK();
}

// Options are skipped before `matches` is called, because their entries do not set it. The words
// are compared with capitals, so the caller passes the upper-case word. Null means that no command
// matched.
const DispatchEntry* FindCommand(const std::string& word) {
  for (const DispatchEntry& entry : DispatchTable()) {
    if (!entry.IsOption() && entry.matches(word)) return &entry;
  }
  return nullptr;
}

// Accepts the full name, "--name=value" and, for an option with a value, a short name with the
// value joined on. "--notes" does not pass for --note, since "=" must follow the name, and "-hx"
// matches nothing because --help takes no value. Whether "=" is allowed for the option found is
// left to ParseCommandLine.
const DispatchEntry* FindOption(const std::string& word) {
  for (const DispatchEntry& entry : DispatchTable()) {
    if (!entry.IsOption()) continue;
    for (const std::string& name : entry.names) {
      if (word == name) return &entry;
      // --board=DIR (and --check=x, which the parser refuses)
      if (name.starts_with("--") && word.starts_with(name + "=")) {
        return &entry;
      }
      // -CDIR
      if (!entry.value.empty() && name.size() == 2 && name[1] != '-' &&
          word.size() > 2 && word.starts_with(name)) {
        return &entry;
      }
    }
  }
  return nullptr;
}

// A letter or a second dash must follow the first dash. "-30" is therefore a word, a day count to
// take off, and so is a lone "-". The bare "--" does look like an option, which is why
// ParseCommandLine tests for it earlier.
bool LooksLikeOption(const std::string& word) {
  if (word.size() < 2 || word[0] != '-') return false;
  const char c = word[1];
  return c == '-' || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

namespace {

// Begins with a blank, or is empty when NearestName finds nothing close, so callers can append it
// to their message without a test.
std::string Suggestion(const std::string& word,
                       const std::vector<std::string>& names) {
  const std::string near = NearestName(word, names);
  return near.empty() ? "" : " (did you mean " + near + "?)";
}

}  // namespace

// Sorts the arguments into options and words, in whatever order they come. "-C /bbs *2 JOHN SMITH
// +30" stores "/bbs" under --board and makes the tail "*2 JOHN SMITH +30". `line` should be fresh,
// as its lists are added to. After a failure it is only partly filled and its split words are not
// set.
platform::Status ParseCommandLine(int argc, char** argv, CommandLine* line) {
  std::vector<std::string> option_names;
  for (const DispatchEntry& entry : DispatchTable()) {
    if (!entry.IsOption()) continue;
    option_names.insert(option_names.end(), entry.names.begin(),
                        entry.names.end());
  }
  bool options_ended = false;
  // A flag and not a test for an empty tail: an empty first argument adds nothing to the tail, yet
  // the word after it must still get its separating blank.
  bool first_word = true;
  for (int i = 1; i < argc; ++i) {
    const std::string word = argv[i];
    // Only the first "--" is dropped. After it everything is a word, a second "--" and "--note"
    // included.
    if (!options_ended && word == "--") {
      options_ended = true;
      continue;
    }
    if (options_ended || !LooksLikeOption(word)) {
      line->arguments.push_back(word);
      if (!first_word) line->tail += ' ';
      line->tail += word;
      first_word = false;
      continue;
    }
    const DispatchEntry* entry = FindOption(word);
    if (entry == nullptr) {
      // The name alone: "--chek=x" is the unknown option --chek.
      const std::string name = word.substr(0, word.find('='));
      return platform::Status::Refused("unknown option " + name +
                                       Suggestion(name, option_names));
    }
    const std::string& long_name = entry->names.front();
    std::string value;
    if (entry->value.empty()) {
      // Handles "--forecast=30": the 30 is no option value but the first word, so it goes in front
      // of words already collected. "5 --forecast=30" gives the tail "30 5", which RunForecast
      // refuses as two words.
      if (entry->wordAfter && word.starts_with("--") &&
          word.find('=') != std::string::npos) {
        const std::string after = word.substr(word.find('=') + 1);
        line->arguments.insert(line->arguments.begin(), after);
        line->tail = after + (line->tail.empty() ? "" : " ") + line->tail;
        // Without this, a word that follows would be joined to the number: "--forecast=30 5" would
        // read as 305.
        first_word = false;
      } else if (word.find('=') != std::string::npos) {
        return platform::Status::Refused(
            "option " + word.substr(0, word.find('=')) + " takes no value");
      }
    } else if (word.starts_with("--") && word.find('=') != std::string::npos) {
      // Split at the first "=", so later ones stay in the value: "--note=a=b" stores "a=b".
      value = word.substr(word.find('=') + 1);
    } else if (!word.starts_with("--") && word.size() > 2) {
      // The joined short form: "-C/bbs" gives "/bbs". An "=" here would be part of the value.
      value = word.substr(2);
    } else if (i + 1 < argc) {
      // Takes the next argument whatever it looks like, even one that begins with a dash, and
      // moves past it so that it is not read again as a word or an option.
      value = argv[++i];
    } else {
      return platform::Status::Refused(
          "option " + word + " needs a value: " + word + " " + entry->value);
    }
    if (entry->parse != nullptr) {
      // Flags pass through here too, with an empty value, if their entry has a `parse`. The entry
      // supplies only the end of the message: "option --recover maybe: is undo or finish".
      const platform::Status wrong = entry->parse(value);
      if (!wrong.ok()) {
        return platform::Status::Refused("option " + long_name +
                                         (value.empty() ? "" : " " + value) +
                                         ": " + wrong.message());
      }
    }
    // As in make and git, a later relative -C goes on from the one before.
    if (entry->chains && line->Has(long_name) && !value.empty() &&
        value[0] != '/') {
      // "-C /bbs -C sub" becomes "/bbs/sub", while an absolute second directory replaces the
      // first. The old value is read here, so this must stay ahead of the store below.
      value = line->Value(long_name) + "/" + value;
    }
    // A flag is stored with an empty value, so Has tells that it was given. An option given twice
    // keeps its last value.
    line->options[long_name] = value;
  }
  // Done once the loop has the whole tail, since a value such as that of "--forecast=30" may still
  // go in at its front. The words are split from the tail and not copied from the arguments, so a
  // quoted "JOHN SMITH" goes through the same splitting as two words.
  line->words = SplitCommandWords(line->tail);
  line->typed = SplitCommandWordsAsTyped(line->tail);
  return platform::Status::OK();
}

// Options are not looked for: "--check" in a tail is a word like the others. `arguments` stays
// empty, and RefuseExpandedStar and ExpandedStarLine take that as the sign to use the split words.
CommandLine CommandLineFromTail(const std::string& tail) {
  CommandLine line;
  line.tail = tail;
  line.words = SplitCommandWords(tail);
  line.typed = SplitCommandWordsAsTyped(tail);
  return line;
}

// For a "*" that stood at the very start, as in *1: with a file backup1 present, the shell makes
// "*1 JOHN SMITH +30" into "backup1 JOHN SMITH +30". The scan therefore starts at the command
// word. It does not ask whether that word is a command, so a file called UPDATE would count; it
// suits only a line whose command is unknown.
std::string ExpandedStarLine(const CommandLine& line, platform::Env* env) {
  std::vector<std::string> words = line.arguments;
  if (words.empty()) {
    for (int i = 1; i <= 5; ++i) words.push_back(line.typed.word[i]);
  }
  std::string names;
  int named = 0;
  for (const std::string& word : words) {
    // The names must stand together at the front; the first word that is no file ends the run.
    // Four are enough for the message.
    if (word.empty() || named == 4 || !NamesAFile(line, env, word)) break;
    names += (names.empty() ? "" : " ") + word;
    ++named;
  }
  // Empty means that the first word names no file, so the shell's expansion is not what went
  // wrong.
  if (named == 0) return "";
  return "the shell put file names (" + names +
         ") in place of a * the command began with; nothing was done. "
         "Quote the *: kestrava '*1' JOHN SMITH +30, kestrava STATS '*' "
         "JOHN SMITH";
}

// Only commands are offered as the nearest name; a mistyped option gets its suggestion in
// ParseCommandLine.
std::string UnknownCommandLine(const std::string& word) {
  std::vector<std::string> names;
  for (const DispatchEntry& entry : DispatchTable()) {
    if (!entry.IsOption()) {
      names.insert(names.end(), entry.names.begin(), entry.names.end());
    }
  }
  return "unknown command " + word + Suggestion(word, names);
}

// Takes the commands in table order with a blank line before each, so a new command's usage text
// shows up here without a change.
std::vector<std::string> UsageLines() {
  std::vector<std::string> lines = {
      "", "To enter user data use the following format:"};
  for (const DispatchEntry& entry : DispatchTable()) {
    if (entry.IsOption()) continue;
    lines.push_back("");
    lines.insert(lines.end(), entry.usage.begin(), entry.usage.end());
  }
  return lines;
}

std::vector<std::string> OptionHelpLines() {
  std::vector<std::string> lines;
  for (const DispatchEntry& entry : DispatchTable()) {
    if (entry.IsOption()) {
      lines.insert(lines.end(), entry.usage.begin(), entry.usage.end());
    }
  }
  return lines;
}

// True when the rows of a report go to standard output: "STATS --format csv" and "STATS SCRN:
// --format csv" are such lines, "STATS out.csv --format csv" is not. It answers false for
// --forecast or --notices with --format, as word 1 is no report command there.
bool RowsToStandardOutput(const CommandLine& line) {
  const auto& w = line.words.word;
  // The commands --format goes with are the report's.
  const DispatchEntry* format = FindOption("--format");
  // The report commands are read from the goesWith list of --format, so a command added there
  // counts here as well and no second list has to be kept in step.
  const bool report =
      format != nullptr &&
      std::find(format->goesWith.begin(), format->goesWith.end(), w[1]) !=
          format->goesWith.end();
  return line.Has("--format") && report &&
         (StatsToScreen(line.words) || w[2] == kScreenTarget);
}

// The commands are described in fixed text here and again in the table's `usage`, which UsageLines
// prints, so a change to a command's words needs both places. The options come from the table
// alone.
std::string HelpText() {
  std::string text =
      "Usage: kestrava [OPTION]... COMMAND [WORDS]\n"
      "       kestrava [-C DIR] --check | --help | --version\n"
      "Keeps the paid membership periods of a QuickBBS board's callers.\n"
      "Run it in the directory that holds KESTRAVA.CTL, or name it with "
      "-C DIR.\n"
      "\n"
      "Commands (in any case):\n"
      "  *N FIRST LAST DATE   grant level N (1 to 5) to the caller and set "
      "or\n"
      "                       extend the expiration date\n"
      "  UPDATE               warn callers whose date is near and expire "
      "paid\n"
      "                       members whose date has passed\n"
      "  STATS [TARGET] ['*' FIRST LAST]\n"
      "                       list every caller's expiration state, or one "
      "caller's\n"
      "                       (quote the *: kestrava STATS '*' JOHN SMITH)\n"
      "  STATSSUBONLY [TARGET] ['*' FIRST LAST]\n"
      "                       the same without the callers who have no "
      "date\n"
      "\n"
      "Options (anywhere on the line; -- ends them):\n";
  for (const std::string& line : OptionHelpLines()) text += line + "\n";
  text +=
      "\n"
      "DATE: +N, N or -N days from the stored date (from today when there "
      "is none);\n"
      "  m/d/yyyy, or m/d/yy for 19yy; NOEXP for a membership that never "
      "ends.\n"
      "TARGET: SCRN: (the screen, the default), LPT1: to LPT3: or PRN "
      "(printed\n"
      "  through lp), or a file name; never a file of the board.\n"
      "\n"
      "Files: KESTRAVA.CTL, Warning.msg, Expired.msg and Subscrb0.msg to\n"
      "  Subscrb5.msg in the current directory; USERS.BBS, ALIAS.BBS and "
      "the\n"
      "  message base in QBBSBBSDIR; KESTRAVA.LOG in LOGFILE; KESTRAVA.DAT "
      "in\n"
      "  EXTDATEDIR.\n"
      "\n"
      "Exit status: 0 done; 1 an unforeseen failure; 2 what was typed is "
      "wrong;\n"
      "  3 the board stopped the run; 128+N ended by signal N.\n"
      "\n"
      "See kestrava(1).\n";
  return text;
}

std::string VersionText() {
  return std::string("kestrava ") + board::kProgramTitle + " by " +
         board::kAuthorCredit + "\n";
}

}  // namespace maint
