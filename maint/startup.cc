// SPDX-License-Identifier: MIT
#include "maint/startup.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "board/calendar.h"
#include "board/file_names.h"
#include "board/identity.h"
#include "maint/check/board_check.h"
#include "maint/commands/command_table.h"
#include "maint/config/command_words.h"
#include "maint/config/control_file.h"
#include "maint/records/user_file.h"
#include "maint/sweep/reminder_ladder.h"
#include "platform/working_directory.h"

namespace maint {

using board::kControlFileName;
using board::kLogFileName;

using board::kAuthorCredit;
using board::kProgramTitle;
using board::TodayDayNumber;

using platform::Status;

namespace {

// A message and the end of the program, without usage screen: a file or
// directory the board needs is not there. `line` names it on this machine,
// on stderr and, once the log is started, in the log.
Status BareStop(const RunContext& ctx, const std::string& message,
                const std::string& line) {
  ctx.Show(message);
  if (!ctx.log.path().empty()) {
    RETURN_IF_ERROR(ctx.log.WriteLogLine("Program aborted: " + line));
  }
  return Status::Ended(platform::Status::Code::kBoardStopped, line);
}

// One line on stderr that the run goes on after.
void Warn(const std::string& line) {
  std::fflush(stdout);
  std::fprintf(stderr, "kestrava: %s\n", line.c_str());
}

// The control file's problems as the run tells them: "KESTRAVA.CTL line 3:
// ...". Of the items and the values, as many are told as --check shows,
// and then how many more there are.
std::vector<std::string> ControlFileWarnings(
    const std::vector<ControlFileProblem>& problems) {
  constexpr int kTold = 20;
  std::vector<std::string> lines;
  int told[3] = {0, 0, 0};
  for (const ControlFileProblem& problem : problems) {
    if (problem.kind != ControlFileProblem::kOther &&
        ++told[problem.kind] > kTold) {
      continue;
    }
    lines.push_back(std::string(kControlFileName) +
                    (problem.kind == ControlFileProblem::kOther ? ": " : " ") +
                    problem.text);
  }
  for (int kind : {ControlFileProblem::kItem, ControlFileProblem::kValue}) {
    if (told[kind] > kTold) {
      lines.push_back(std::string(kControlFileName) + ": " +
                      std::to_string(told[kind] - kTold) + " more " +
                      (kind == ControlFileProblem::kItem
                           ? "lines that set nothing"
                           : "values that read differently") +
                      "; kestrava --check lists them");
    }
  }
  return lines;
}

// Where the control file is, for the lines that name a setting of it.
std::string ControlFileHere() { return platform::HostPathOf(kControlFileName); }

// "USERS.BBS not found in /srv/bbs, the QBBSBBSDIR of /srv/KESTRAVA.CTL".
std::string HostFileMissing(const RunContext& ctx, const std::string& name,
                            const std::string& dos_path) {
  const std::string& setting = ctx.settings.bbsDirectory;
  return name + " not found in " + platform::HostDirectoryOf(dos_path) +
         (setting.empty() ? " (" + ControlFileHere() + " sets no QBBSBBSDIR)"
                          : " (the QBBSBBSDIR of " + ControlFileHere() + ")");
}

// A template of the current directory that is not there.
Status TemplateMissing(const RunContext& ctx, const std::string& message,
                       const std::string& name) {
  return AbortWithUsage(ctx, message, platform::Status::Code::kBoardStopped,
                        name + " not found in " + platform::CurrentDirectory());
}

Status StartLog(RunContext* ctx) {
  ctx->log = ActivityLog(ctx->env, ctx->settings.logDirectory + kLogFileName);
  if (!ctx->env->FileExists(ctx->log.path())) {
    return ctx->log.WriteLogLine(
        "***** QuickBBS Kestravion Maintence Log file begun  *****");
  }
  RETURN_IF_ERROR(ctx->log.WriteLogLine(std::string(79, '-')));
  return ctx->log.WriteLogLine("Program started");
}

Status LoadTemplates(RunContext* ctx) {
  TemplateStores& t = ctx->templates;
  for (int level = 0; level <= board::kPaidLevels; ++level) {
    std::string name = "Subscrb" + std::to_string(level) + ".msg";
    if (!ctx->env->FileExists(name)) continue;
    RETURN_IF_ERROR(LoadTemplate(ctx->env, name, &t.levels[level]));
  }
  if (!ctx->env->FileExists(board::kWarningTemplateName)) {
    return TemplateMissing(*ctx, "WARNING.MSG not found!",
                           board::kWarningTemplateName);
  }
  RETURN_IF_ERROR(
      LoadTemplate(ctx->env, board::kWarningTemplateName, &t.warning));
  if (!ctx->env->FileExists(board::kExpiredTemplateName)) {
    return TemplateMissing(*ctx, "EXPIRED.MSG not found!",
                           board::kExpiredTemplateName);
  }
  RETURN_IF_ERROR(
      LoadTemplate(ctx->env, board::kExpiredTemplateName, &t.expired));
  return LoadLadderTemplates(ctx->env, ctx->settings, &t);
}

Status CheckExternalStorage(const RunContext& ctx) {
  if (ctx.settings.extDateFile.empty()) return Status::OK();
  if (!ctx.env->FileExists(ctx.settings.extDateFile)) {
    ctx.Show(
        "You have specified the EXTDATEDIR, but I can't find KESTRAVA.DAT.");
    ctx.Show(
        "Remove this parameter if you want to use USERS.BBS birthday field");
    return BareStop(ctx, "to store the expiration date.",
                    std::string(board::kDateFileName) + " not found: " +
                        platform::HostPathOf(ctx.settings.extDateFile) +
                        " (the EXTDATEDIR of " + ControlFileHere() + ")");
  }
  const std::string alias = ctx.settings.bbsDirectory + board::kAliasFileName;
  if (!ctx.env->FileExists(alias)) {
    return BareStop(ctx,
                    "You must maintain the 'ALIAS.BBS' file to use the "
                    "external storage file.",
                    HostFileMissing(ctx, board::kAliasFileName, alias) +
                        "; external dates need it");
  }
  return Status::OK();
}

// Word 1 selects the command; the command's entry parses the other words.
Status Dispatch(const RunContext& ctx, const CommandLine& line) {
  const std::string& command = line.words.word[1];
  if (command.empty()) {
    return AbortWithUsage(ctx, "No action specified",
                          platform::Status::Code::kRefused);
  }
  const DispatchEntry* entry = FindCommand(command);
  if (entry == nullptr) {
    const std::string expanded = ExpandedStarLine(line, ctx.env);
    return AbortWithUsage(
        ctx, "Improper syntax", platform::Status::Code::kRefused,
        expanded.empty() ? UnknownCommandLine(command) : expanded);
  }
  platform::Status outcome = RefuseOptionsOf(line, command);
  if (outcome.ok()) outcome = entry->run(line, ctx);
  if (outcome.usage()) {
    return AbortWithUsage(ctx, outcome.message(), outcome.code(),
                          outcome.line());
  }
  return outcome;
}

// Start-up from the templates on, and the command.
Status RunWithLog(RunContext* ctx, const CommandLine& line) {
  RETURN_IF_ERROR(LoadTemplates(ctx));
  ctx->userFilePath = ctx->settings.bbsDirectory + board::kUserFileName;
  if (!ctx->env->FileExists(ctx->userFilePath)) {
    return AbortWithUsage(
        *ctx, "Can't find: " + ctx->userFilePath,
        platform::Status::Code::kBoardStopped,
        HostFileMissing(*ctx, board::kUserFileName, ctx->userFilePath));
  }
  // Another host's user file is refused before any command reads it; a
  // file that cannot be measured (a FIFO) is left to the command's open.
  uint64_t user_file_length = 0;
  if (ctx->env->FileSize(ctx->userFilePath, &user_file_length).ok()) {
    const std::string foreign =
        ctx->settings.host == Host::kEleBbs
            ? EleUserFileProblem(ctx->settings, ctx->userFilePath,
                                 user_file_length)
            : ForeignUserFileProblem(ctx->env, ctx->userFilePath,
                                     user_file_length);
    if (!foreign.empty()) return Status::BoardStopped(foreign);
  }
  ctx->today = TodayDayNumber(ctx->env);
  RETURN_IF_ERROR(CheckExternalStorage(*ctx));
  // Start-up is over: the commands only read what it has gathered.
  return Dispatch(*ctx, line);
}

}  // namespace

void ShowBanner(platform::Console* console) {
  const size_t title = std::strlen(kProgramTitle);
  const size_t credit = std::strlen(kAuthorCredit);
  const std::string bar(title + 2, '\xC4');
  // The credit line pads to the title line's right-hand bar.
  const size_t pad = title + 2 > 7 + credit ? title + 2 - 7 - credit : 0;
  console->ClearScreen();
  console->Write(" \xDA" + bar + "\xBF\n");
  console->Write(" \xB3 " + std::string(kProgramTitle) + " \xB3\n");
  console->Write(" \xB3    by " + std::string(kAuthorCredit) +
                 std::string(pad, ' ') + "\xB3\n");
  console->Write(" \xC0" + bar + "\xD9\n");
  console->Write("\n");
}

Status AbortWithUsage(const RunContext& ctx, const std::string& message,
                      Status::Code kind, const std::string& line) {
  ctx.console->SetColor(31, 0);
  ctx.Show(message);
  ctx.console->SetColor(7, 0);
  for (const std::string& usage : UsageLines()) ctx.Show(usage);
  if (!ctx.log.path().empty()) {
    RETURN_IF_ERROR(ctx.log.WriteLogLine("Program aborted: " + message));
  }
  if (!line.empty()) return Status::Ended(kind, line);
  return Status::Ended(kind, kind == Status::Code::kRefused
                                 ? message + "; see kestrava --help"
                                 : message);
}

namespace {

// A file failure names the file as every message does: a path written
// the DOS way as where it lies on this machine.
Status WithShownPath(const Status& status) {
  if (status.path().empty()) return status;
  const std::string shown = platform::ShownPath(status.path());
  const size_t at = status.message().find(status.path());
  if (shown == status.path() || at == std::string::npos) return status;
  std::string message = status.message();
  message.replace(at, status.path().size(), shown);
  return status.WithMessage(message);
}

// A board file this run's account may not write (a log that a run by root
// made root's, a directory of another account) stops the run as the board
// does, with whose the file is and how the sysop gives it back.
Status ExplainRefusedAccess(platform::Env* env, const Settings& settings,
                            const Status& status) {
  const int error = status.error_number();
  if (!status.IsIOError() || (error != EACCES && error != EPERM) ||
      status.path().empty()) {
    return status;
  }
  std::string path = platform::HostPathOf(status.path());
  platform::FileFacts facts;
  if (!env->LookUpFile(path, &facts).ok()) return status;
  if (!facts.exists) {
    // Not there to be opened: it is the directory that refused it.
    path = platform::HostDirectoryOf(status.path());
    if (!env->LookUpFile(path, &facts).ok()) return status;
  }
  if (!facts.exists || !facts.ownerKnown) return status;
  const uint32_t run_account = env->RunAccount();
  std::string line = status.message() + "; " + path + " is " +
                     OwnerAndMode(env, facts) + ", and this run is " +
                     env->AccountName(run_account);
  platform::FileFacts board;
  const std::string user_file = settings.bbsDirectory + board::kUserFileName;
  if (env->LookUpFile(user_file, &board).ok() && board.ownerKnown) {
    // The board is the account's that owns its user file.
    const std::string owner = env->AccountName(board.owner);
    if (facts.owner != board.owner) {
      line += ": give it to the board's owner (sudo chown " + owner + ":" +
              env->GroupName(board.group) + " " + path + ")";
    } else if (board.owner != run_account) {
      line += ": run kestrava as the board's owner (" +
              std::string(board.owner == 0 ? "sudo" : "sudo -u " + owner) +
              " kestrava ...)";
    } else {
      line += ": let its owner write it (chmod u+w " + path + ")";
    }
  }
  return Status::BoardStopped(line);
}

}  // namespace

Status RunMaintenance(RunContext* ctx, const CommandLine& line) {
  // Rows for a script on standard output: the screen's lines go to
  // standard error, and the title box is left out.
  if (RowsToStandardOutput(line)) {
    ctx->console->MoveTextToStandardError();
  } else {
    ShowBanner(ctx->console);
  }
  if (!ctx->env->FileExists(kControlFileName)) {
    // With no command word at all, the sysop wants to know how to start.
    if (line.words.word[1].empty()) {
      return AbortWithUsage(*ctx, "No action specified",
                            platform::Status::Code::kRefused);
    }
    return BareStop(*ctx, "KESTRAVA.CTL Control file not found",
                    std::string(kControlFileName) + " not found in " +
                        platform::CurrentDirectory() +
                        "; run kestrava in the board's directory or name it "
                        "with -C DIR");
  }
  std::vector<ControlFileProblem> problems;
  RETURN_IF_ERROR(ReadControlFileProblems(ctx->env, &ctx->settings, &problems));
  // Run by root on a board of another account: what the run creates (the
  // log, the ledger, the journal, a report) is that account's.
  ctx->env->GiveNewFilesTheOwnerOf(ctx->settings.bbsDirectory +
                                   board::kUserFileName);
  // What --check would say of the control file, on every run: the run goes
  // on as the file reads, and a cron job's mail shows what is wrong.
  const std::vector<std::string> warnings = ControlFileWarnings(problems);
  for (const std::string& warning : warnings) Warn(warning);
  // Refused before the log is started: nothing at all is written.
  if (const DispatchEntry* entry = FindCommand(line.words.word[1]);
      entry != nullptr && entry->refuse != nullptr) {
    RETURN_IF_ERROR(entry->refuse(line, ctx->settings, ctx->env));
  }
  Status started = StartLog(ctx);
  const int error = started.error_number();
  if (started.IsIOError() && (error == ENOENT || error == ENOTDIR)) {
    // The LOGFILE directory is not there: the board stops the run.
    return WithShownPath(started).AsBoardStopped();
  }
  RETURN_IF_ERROR(ExplainRefusedAccess(ctx->env, ctx->settings, started));
  for (const std::string& warning : warnings) {
    RETURN_IF_ERROR(ctx->log.WriteLogLine(warning));
  }
  Status status = RunWithLog(ctx, line);
  // Lines that never reached the screen's reader (a full disk behind
  // "> out.txt", a closed stdout) fail the run, as they fail the report;
  // a reader that stopped early has had what it wanted.
  if (status.code() == Status::Code::kOk) {
    const int error = ctx->console->WriteFailure();
    if (error != 0 && error != EPIPE) {
      status = Status::IOError("cannot write to", "standard output", error);
    }
  }
  status = WithShownPath(status);
  if (!status.ok() && !status.ended()) {
    // The log alone tells what happened. When it is the log that failed,
    // this line fails too, and the stderr line is all there is.
    ctx->log.WriteLogLine("Program aborted: " + status.message()).IgnoreError();
  }
  return ExplainRefusedAccess(ctx->env, ctx->settings, status);
}

Status RunMaintenance(RunContext* ctx, const std::string& tail) {
  return RunMaintenance(ctx, CommandLineFromTail(tail));
}

}  // namespace maint
