// SPDX-License-Identifier: MIT
// The pieces of `kestrava --check`, one file for each thing it checks: the
// control file, the files and the message base, the callers. They share the
// report they write to.
#ifndef MAINT_CHECK_BOARD_CHECK_PARTS_H_
#define MAINT_CHECK_BOARD_CHECK_PARTS_H_

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "maint/config/settings.h"
#include "maint/records/board_damage.h"
#include "platform/console.h"
#include "platform/env.h"

namespace maint {
namespace check {

// Of the problems of one kind, this many are shown; the rest are counted.
constexpr int64_t kListed = 20;

enum ListedKind {
  kItemProblem,
  kValueProblem,
  kUnmatchedName,
  kDuplicateName,
  kListedKinds
};

std::string Plural(int64_t n, const std::string& one, const std::string& many);
std::string Quoted(const std::string& text);

// What the report writes: headings, lines of facts and problem lines,
// which it counts. Text from the board's files goes out as untrusted. As
// JSON (--check --format json) the same is gathered and written at the end
// as one object: the settings in effect, the lines of each heading, each
// problem with its heading (and its file, line and key where it names
// them), the forecast of today's sweep and the verdict.
class CheckReport {
 public:
  explicit CheckReport(platform::Console* console, bool json = false)
      : console_(console), json_(json) {}

  void Heading(const std::string& title);
  void Info(const std::string& text, const std::string& indent = "  ");
  void Problem(const std::string& text) {
    ++problems_;
    Show(text);
  }
  // A problem of a kind that may come very often: the first kListed are
  // shown, the others only counted (and told by EndListed).
  void Listed(ListedKind kind, const std::string& text) {
    ++problems_;
    if (listed_[kind]++ < kListed) Show(text);
  }
  // Problems of the kind that are counted without a line of their own.
  void CountListed(ListedKind kind, int64_t n) {
    problems_ += n;
    listed_[kind] += n;
  }
  void EndListed(ListedKind kind, const std::string& what) {
    if (listed_[kind] > kListed) {
      Info("... and " + std::to_string(listed_[kind] - kListed) + " more " +
           what);
    }
    listed_[kind] = 0;
  }
  // From here on the directories of `settings` written the DOS way ("C:\BBS\")
  // are named in every line as where they lie on this machine, as every
  // message of kestrava names a file; the settings themselves stay as
  // written.
  void NameDirectoriesOf(const Settings& settings);
  // One setting in effect, under "Settings in effect:".
  void Setting(const std::string& key, const std::string& value);
  // What UPDATE would do today; `graces` is -1 when no grace is given.
  void Forecast(int64_t warnings, int64_t graces, int64_t expiries);
  // The summary: "board OK" or the count of problems.
  void End();

  int64_t problems() const { return problems_; }

 private:
  void Show(const std::string& text);

  platform::Console* console_;
  const bool json_;
  int64_t lines_ = 0;
  int64_t problems_ = 0;
  int64_t listed_[kListedKinds] = {};
  // Gathered for JSON: each a JSON value already written.
  std::string heading_;
  std::vector<std::string> settings_, sections_, problem_list_;
  std::vector<std::string> section_lines_;
  std::string forecast_ = "null";
  // Each DOS directory and its host path, longest first.
  std::vector<std::pair<std::string, std::string>> directories_;
  std::string Named(const std::string& text) const;
  void EndSection();
};

// Each damage finding as a problem; missing and not regular files are told
// where the file is shown.
void ShowFindings(const Findings& findings, CheckReport* report);

// "Control file": every item of KESTRAVA.CTL read as the commands read it,
// into `settings`; then the settings in effect.
void CheckControlFile(platform::Env* env, CheckReport* report,
                      Settings* settings);
void ShowSettings(const Settings& s, CheckReport* report);

// What the files part found that the callers part goes on from.
struct BoardFiles {
  std::string userPath;
  bool usersThere = false;
  bool datesThere = false;
  bool aliasThere = false;
  platform::FileFacts userFacts;
  platform::FileFacts dateFacts;
  platform::FileFacts aliasFacts;
  std::string dates;  // the date file's first records
};

// "Files": the log, the templates, USERS.BBS, the journal, the date file and
// ALIAS.BBS, the message base.
void CheckFiles(platform::Env* env, const Settings& settings,
                CheckReport* report, BoardFiles* files);

// The date file and ALIAS.BBS against the slots the callers use (still under
// "Files"), then "Callers": the counts, the sweep's forecast for today, the
// names the add command cannot find.
void CheckCallers(platform::Env* env, const Settings& settings, int32_t today,
                  const BoardFiles& files, CheckReport* report);

}  // namespace check
}  // namespace maint

#endif  // MAINT_CHECK_BOARD_CHECK_PARTS_H_
