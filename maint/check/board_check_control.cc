// SPDX-License-Identifier: MIT
// The control file part of the board check.
#include <algorithm>
#include <map>
#include <string>
#include <type_traits>
#include <vector>

#include "board/ascii_upper.h"
#include "board/file_names.h"
#include "maint/check/board_check.h"
#include "maint/check/board_check_parts.h"
#include "maint/config/control_file.h"
#include "maint/config/nearest_name.h"
#include "maint/sweep/reminder_ladder.h"
#include "platform/status.h"

namespace maint {

namespace check {

namespace {

using platform::FileFacts;
using platform::Status;

// How much of an item a report line quotes.
constexpr size_t kShownItem = 60;

// Puts an item in quotes for a report line. An item of 60 characters is shown whole, one of 61 as
// its first 60 and "..." inside the quotes, so a long item cannot swamp the line.
std::string ShownItem(const std::string& item) {
  if (item.size() <= kShownItem) return Quoted(item);
  return Quoted(item.substr(0, kShownItem) + "...");
}

// How often one key was set, gathered by ReadControlFileProblems: `lines` stops at five entries
// while `count` goes on, and `last` is overwritten by each use, so it ends as the line that wins.
struct KeyUse {
  std::vector<int64_t> lines;  // the first few
  int64_t count = 0;
  int64_t last = 0;
};

}  // namespace

// The three early returns leave `settings` untouched, as only ReadControlFileProblems fills it.
// Each of them reports its problem first, so the section never ends without a reason.
void CheckControlFile(platform::Env* env, CheckReport* report,
                      Settings* settings) {
  report->Heading("Control file");
  FileFacts facts;
  Status looked = env->LookUpFile(board::kControlFileName, &facts);
  if (!looked.ok()) {
    report->Problem(looked.message());
    return;
  }
  if (!facts.exists) {
    report->Problem(std::string(board::kControlFileName) +
                    ": not found in the current directory: every command "
                    "stops at once");
    return;
  }
  if (!facts.regular) {
    report->Problem(std::string(board::kControlFileName) + ": " + facts.kind +
                    ", not a regular file");
    return;
  }
  report->Info(facts.hostPath == board::kControlFileName
                   ? std::string(board::kControlFileName)
                   : std::string(board::kControlFileName) + ", found at " +
                         facts.hostPath);
  std::vector<ControlFileProblem> problems;
  const Status read = ReadControlFileProblems(env, settings, &problems);
  // The problems are gone through twice: items and values go to the two listed kinds, which
  // EndListed closes, and the kOther ones follow as plain problems after any read error.
  for (const ControlFileProblem& problem : problems) {
    if (problem.kind == ControlFileProblem::kItem) {
      report->Listed(kItemProblem, problem.text);
    } else if (problem.kind == ControlFileProblem::kValue) {
      report->Listed(kValueProblem, problem.text);
    }
  }
  report->EndListed(kItemProblem, "lines that set nothing");
  report->EndListed(kValueProblem, "values that read differently");
  // A read that failed part way still leaves the problems met before it in the list, so its own
  // message is added to them and does not replace them.
  if (!read.ok()) report->Problem(read.message());
  for (const ControlFileProblem& problem : problems) {
    if (problem.kind == ControlFileProblem::kOther) {
      report->Problem(problem.text);
    }
  }
}

void ShowSettings(const Settings& s, CheckReport* report) {
  report->Info("Settings in effect:");
  ForEachSettingInEffect(
      s, [report](const std::string& key, const std::string& value) {
        report->Setting(key, value);
      });
}

// The door's reading of a QBBSBBSDIR or EXTDATEDIR line, which is its
// own: the value begins at the first capital letter or "/" at or after
// the blank behind the ten-letter key, and ends before a blank or tab.
std::string DoorReading(const std::string& text) {
  // Both keys have ten letters, so index 10 is the blank behind them. In "QBBSBBSDIR c:\Bbs" the
  // scan passes the blank, "c", ":" and "\" and stops at "B": the door reads "Bbs", where
  // FirstWordOfValue gives "c:\Bbs".
  size_t start = 10;
  while (start < text.size() && !(text[start] >= 'A' && text[start] <= 'Z') &&
         text[start] != '/') {
    ++start;
  }
  // With neither a capital letter nor "/" in the value the door reads nothing; the caller tells
  // this case by the empty string.
  if (start >= text.size()) return "";
  const size_t end = text.find_first_of(" \t", start);
  return text.substr(start, end == std::string::npos ? end : end - start);
}

// The word after the key, as kestrava reads a directory.
std::string FirstWordOfValue(const std::string& text) {
  const size_t start = text.find_first_not_of(' ', 10);
  if (start == std::string::npos) return "";
  const size_t end = text.find_first_of(" \t", start);
  return text.substr(start, end == std::string::npos ? end : end - start);
}

}  // namespace check

// ReadControlFile calls the lambda below once per item, in file order; the lambda appends what is
// wrong with that item at once and counts the keys. What needs the whole file (keys given twice,
// RENEWFLAG, the ladder) is appended after the read. `problems` is added to, not cleared first.
platform::Status ReadControlFileProblems(
    platform::Env* env, Settings* settings,
    std::vector<ControlFileProblem>* problems) {
  using Kind = ControlFileProblem::Kind;
  auto add = [problems](Kind kind, std::string text) {
    problems->push_back({kind, std::move(text)});
  };
  std::map<std::string, check::KeyUse> uses;
  bool byte_order_mark = false;
  platform::Status read = ReadControlFile(
      env, settings,
      [&](const ControlItem& item, const ControlItemOutcome& outcome) {
        const std::string line = "line " + std::to_string(item.line) + ": ";
        // A cut item is still judged by the switch below, so one line of the file can give two
        // problems.
        if (item.cut) {
          add(ControlFileProblem::kItem,
              line + "an item longer than " +
                  std::to_string(kMaxControlItemLength) +
                  " characters is cut there");
        }
        // Only kSet leaves this switch by break. The other kinds return, which keeps them out of
        // the door comparison and out of the count of repeated keys.
        switch (outcome.kind) {
          case ControlItemOutcome::Kind::kNothing:
            return;
          case ControlItemOutcome::Kind::kUnknown: {
            std::string text = line + check::ShownItem(item.text) +
                               " sets nothing: no key begins it";
            const std::string near = NearestControlKey(item.text);
            if (!near.empty()) text += " (did you mean " + near + "?)";
            add(ControlFileProblem::kItem, text);
            return;
          }
          case ControlItemOutcome::Kind::kNoLevel:
            // No key can be shown as set here, so the item itself is quoted, and the note counts
            // as a line that sets nothing.
            for (const std::string& note : outcome.notes) {
              add(ControlFileProblem::kItem,
                  line + check::ShownItem(item.text) + ": " + note);
            }
            return;
          case ControlItemOutcome::Kind::kListed:
            // One more value of the list its key began: no second use.
            for (const std::string& note : outcome.notes) {
              add(ControlFileProblem::kValue, line + outcome.key + ": " + note);
            }
            return;
          case ControlItemOutcome::Kind::kSet:
            break;
        }
        for (const std::string& note : outcome.notes) {
          add(ControlFileProblem::kValue, line + outcome.key + ": " + note);
        }
        // These two directories are read by the door as well as by kestrava, each in its own way,
        // so both readings are worked out from the same text and compared.
        if (outcome.key == "QBBSBBSDIR" || outcome.key == "EXTDATEDIR") {
          const std::string door = check::DoorReading(item.text);
          const std::string ours = check::FirstWordOfValue(item.text);
          // Both mean the current directory.
          const bool here =
              door.empty() && (ours == "." || ours == ".\\" || ours == "./");
          if (door != ours && !here) {
            add(ControlFileProblem::kValue,
                line + outcome.key + ": the door kestshow reads this value " +
                    "from its first capital letter or \"/\", as " +
                    (door.empty() ? std::string("nothing")
                                  : "\"" + door + "\"") +
                    ", where kestrava reads \"" + ours +
                    "\": begin it with a capital drive letter or \"/\"");
          }
        }
        check::KeyUse& use = uses[outcome.key];
        if (use.lines.size() < 5) use.lines.push_back(item.line);
        ++use.count;
        use.last = item.line;
      },
      &byte_order_mark);
  if (byte_order_mark) {
    problems->insert(
        problems->begin(),
        {ControlFileProblem::kItem,
         "line 1: begins with a UTF-8 byte-order mark (as Notepad saves a "
         "file), which is skipped; save it as plain text to be rid of it"});
  }
  // The map is walked in the order of the key names, so repeated keys are listed alphabetically
  // and not by line.
  for (const auto& [key, use] : uses) {
    if (use.count < 2) continue;
    std::string lines;
    for (size_t i = 0; i < use.lines.size(); ++i) {
      lines += (i == 0 ? "" : ", ") + std::to_string(use.lines[i]);
    }
    if (use.count > static_cast<int64_t>(use.lines.size())) lines += ", ...";
    add(ControlFileProblem::kOther,
        key + " is given " + std::to_string(use.count) + " times (lines " +
            lines + "): line " + std::to_string(use.last) + " wins");
  }
  if (settings->renewFlag.empty()) {
    add(ControlFileProblem::kOther,
        "RENEWFLAG is not given: no flag remembers a warning, so every UPDATE "
        "warns every caller whose date is near again");
  }
  for (std::string& problem : LadderProblems(*settings)) {
    add(ControlFileProblem::kOther, std::move(problem));
  }
  // The status is that of the read alone: problems in the list do not make it fail, and a failed
  // read still hands over the list.
  return read;
}

// The word is the leading run of letters and digits, upper-cased: "warnday 14" gives WARNDAY, one
// edit from WARNDAYS. An item that begins with another character gives an empty word, which is as
// far from a key as the key is long and so never near enough.
std::string NearestControlKey(const std::string& item) {
  std::string word;
  for (char c : board::AsciiUpper(item)) {
    if (!((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))) break;
    word += c;
  }
  std::string digit;
  // A last digit from 1 to kPaidLevels may be a level. It stays in `word`, as a key without levels
  // must be compared with the digit in place. Comparing one character this way needs kPaidLevels
  // to be at most 9.
  if (!word.empty() && word.back() >= '1' &&
      word.back() < '1' + board::kPaidLevels) {
    digit = word.substr(word.size() - 1);
  }
  std::string best;
  // At most one edit in three characters of the key, and three in all.
  size_t best_distance = 4;
  for (const std::string& key : ControlKeys()) {
    const bool level = IsLevelKey(key);
    // The level digit is no part of the key's name and would count as an edit, so it is taken off
    // for level keys. Both arms give a temporary string, which the reference keeps alive to the
    // end of the loop body.
    const std::string& compared =
        level && !digit.empty() ? word.substr(0, word.size() - 1) : word;
    const size_t d = EditDistance(compared, key);
    // Two edits need a key of at least six characters, three a key of nine. As the test is
    // strictly less, the first of two equally near keys in ControlKeys() stays.
    if (d < best_distance && d * 3 <= key.size()) {
      best_distance = d;
      // The digit the sysop wrote is put back, so the suggestion can be typed as it stands;
      // without a digit the bare key is suggested.
      best = level ? key + digit : key;
    }
  }
  return best;
}

}  // namespace maint
