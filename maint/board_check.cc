// SPDX-License-Identifier: MIT
#include "maint/board_check.h"

#include <cstdio>

#include "board/calendar.h"
#include "maint/board_check_parts.h"
#include "maint/settings.h"
#include "platform/status.h"

namespace maint {

namespace check {

// Runs the board check as a plain text report and turns the number of problems into the returned
// status. CheckBoard passes one report through the steps, each adding its lines and problems, and
// reads the total at the end. The helpers word counts, quotes, findings and file ownership for
// those steps.
std::string Plural(int64_t n, const std::string& one, const std::string& many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

std::string Quoted(const std::string& text) { return "\"" + text + "\""; }

void ShowFindings(const Findings& findings, CheckReport* report) {
  for (const Finding& f : findings) {
    // Missing and not regular files are told by ShowFile.
    if (f.kind == Finding::Kind::kDamaged) report->Problem(f.Message());
  }
}

}  // namespace check

std::string OwnerAndMode(platform::Env* env, const platform::FileFacts& facts) {
  char mode[8];
  // The mask leaves at most four octal digits, so the text fits the buffer: 0100644 gives "0644".
  std::snprintf(mode, sizeof mode, "%04o", facts.permissions & 07777);
  return env->AccountName(facts.owner) + ":" + env->GroupName(facts.group) +
         ", mode " + mode;
}

platform::Status CheckBoard(platform::Env* env, platform::Console* console) {
  check::CheckReport report(console);
  const int32_t today = board::TodayDayNumber(env);
  report.Info("Board check of " + board::DayNumberToDate(today) +
                  ": nothing is written",
              "");
  report.Info(
      "The board's files are read as QuickBBS 2.x writes them: USERS.BBS of "
      "158-byte records, a Hudson message base",
      "");
  Settings settings;
  // The order matters: this step fills the settings that the later ones read, and CheckFiles fills
  // the files that CheckCallers needs.
  check::CheckControlFile(env, &report, &settings);
  check::ShowSettings(settings, &report);
  check::BoardFiles files;
  check::CheckFiles(env, settings, &report, &files);
  check::CheckCallers(env, settings, today, files, &report);

  report.Heading("Summary");
  const int64_t problems = report.problems();
  console->Write(problems == 0
                     ? std::string("board OK\n")
                     : check::Plural(problems, "problem", "problems") + "\n");
  if (problems == 0) return platform::Status::OK();
  // Problems found end the run with a status that is not OK, although the check itself ran
  // through.
  return platform::Status::Ended(platform::Status::Code::kBoardStopped);
}

}  // namespace maint
