// SPDX-License-Identifier: MIT
#include "maint/check/board_check.h"

#include <algorithm>
#include <cstdio>

#include "board/calendar.h"
#include "board/file_names.h"
#include "maint/check/board_check_parts.h"
#include "maint/config/control_file.h"
#include "maint/config/data_formats.h"
#include "maint/config/settings.h"
#include "platform/status.h"
#include "platform/working_directory.h"

namespace maint {

namespace check {

// Checks the board's files and reports the result either as text, written line by line, or as one
// JSON object, collected in pieces and written at the end. CheckBoard drives the steps in order
// and hands each the same CheckReport, which keeps the current heading, its lines and the
// problems. Once the settings are known, the report also replaces DOS directories in its texts
// with their host paths. End has to come last, since the JSON form writes nothing before it.
std::string Plural(int64_t n, const std::string& one, const std::string& many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

std::string Quoted(const std::string& text) { return "\"" + text + "\""; }

namespace {

// A text of the report as a JSON string: the board's texts are CP437
// unless they read as UTF-8 (a host path, the sysop's own typing).
std::string JsonText(const std::string& text) {
  // The result carries its own quotes, so callers join it into the JSON as it is.
  std::string json;
  AppendJsonString(NameUtf8(text), &json);
  return json;
}

}  // namespace

void CheckReport::Heading(const std::string& title) {
  if (json_) {
    // The finished section is stored under its old heading before the new one replaces it.
    EndSection();
    heading_ = title;
    return;
  }
  // The blank line separates sections, so none comes before the very first line.
  if (lines_ > 0) console_->Write("\n");
  console_->Write(title + "\n");
  ++lines_;
}

void CheckReport::EndSection() {
  // Nothing is stored when the first heading comes before any line; lines given before a heading
  // form a section with an empty one. The heading is not cleared here, so a second call in a row
  // would store it again without lines.
  if (heading_.empty() && section_lines_.empty()) return;
  std::string lines;
  for (const std::string& line : section_lines_) {
    lines += (lines.empty() ? "" : ", ") + line;
  }
  sections_.push_back("{\"heading\": " + JsonText(heading_) + ", \"lines\": [" +
                      lines + "]}");
  section_lines_.clear();
}

void CheckReport::NameDirectoriesOf(const Settings& settings) {
  directories_.clear();
  // Keeps the backslash at the end of the directory. A name without one makes rfind return npos,
  // and npos + 1 wraps to 0, which gives an empty directory that the loop skips.
  const std::string date_directory =
      settings.extDateFile.substr(0, settings.extDateFile.rfind('\\') + 1);
  for (const std::string& dos :
       {settings.bbsDirectory, settings.logDirectory, date_directory}) {
    if (dos.empty() || platform::ShownPath(dos) == dos) continue;
    directories_.emplace_back(dos, platform::HostPathOf(dos));
    // The DOS text being replaced may end in its backslash, so the host path needs a slash to stay
    // apart from the file name after it.
    if (directories_.back().second.back() != '/') {
      directories_.back().second += '/';
    }
  }
  std::sort(directories_.begin(), directories_.end(),
            [](const auto& a, const auto& b) {
              return a.first.size() > b.first.size();
            });
}

std::string CheckReport::Named(const std::string& text) const {
  std::string named = text;
  for (const auto& [dos, host] : directories_) {
    // The search goes on behind the inserted host path, so a host path that contains the DOS text
    // cannot make the loop endless.
    for (size_t at = named.find(dos); at != std::string::npos;
         at = named.find(dos, at + host.size())) {
      named.replace(at, dos.size(), host);
    }
  }
  return named;
}

// The indent belongs to the text form alone; in JSON the line joins the current section without
// it.
void CheckReport::Info(const std::string& given, const std::string& indent) {
  const std::string text = Named(given);
  if (json_) {
    section_lines_.push_back(JsonText(text));
    return;
  }
  console_->Write(indent);
  console_->WriteUntrusted(text);
  console_->Write("\n");
  ++lines_;
}

// In the text form a problem is an ordinary line with a prefix. For JSON the file, line and key
// are recovered from the wording of the message, so changing how messages begin changes these
// fields; what is not recognized stays null.
void CheckReport::Show(const std::string& given) {
  if (!json_) {
    Info(given, "  problem: ");
    return;
  }
  const std::string text = Named(given);
  // "line 3: WARNDAYS: ..." is of the control file; "PATH: ..." of PATH.
  std::string file = "null", line = "null", key = "null";
  const size_t colon = text.find(": ");
  // An empty word has to fail here, since std::all_of is true for an empty range.
  auto all_of = [](const std::string& word, auto is) {
    return !word.empty() && std::all_of(word.begin(), word.end(), is);
  };
  const std::string number =
      colon == std::string::npos ? "" : text.substr(5, colon - 5);
  if (text.rfind("line ", 0) == 0 &&
      all_of(number, [](char c) { return c >= '0' && c <= '9'; })) {
    file = JsonText(board::kControlFileName);
    line = number;
    // A key is a word of capitals and digits; an item that names none is
    // told in quotes.
    const size_t key_end = text.find(": ", colon + 2);
    const std::string word = key_end == std::string::npos
                                 ? ""
                                 : text.substr(colon + 2, key_end - colon - 2);
    if (all_of(word, [](char c) {
          return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
        })) {
      key = JsonText(word);
    }
  } else if (colon != std::string::npos &&
             text.substr(0, colon).find(' ') == std::string::npos) {
    // A space before the colon means a sentence rather than a path, and the file stays null.
    file = JsonText(text.substr(0, colon));
  }
  problem_list_.push_back("{\"heading\": " + JsonText(heading_) +
                          ", \"file\": " + file + ", \"line\": " + line +
                          ", \"key\": " + key +
                          ", \"text\": " + JsonText(text) + "}");
}

void CheckReport::Setting(const std::string& key, const std::string& value) {
  if (json_) {
    settings_.push_back(JsonText(key) + ": " + JsonText(value));
    return;
  }
  std::string padded = key;
  // Values line up after 13 characters: a key of 8 gets 5 spaces, while one of 13 or more still
  // gets one.
  padded.resize(std::max<size_t>(key.size() + 1, 13), ' ');
  Info(padded + value, "    ");
}

void CheckReport::Forecast(int64_t warnings, int64_t graces, int64_t expiries) {
  // A negative number of graces stands for no figure and is written as null.
  forecast_ = "{\"warnings\": " + std::to_string(warnings) + ", \"graces\": " +
              (graces < 0 ? std::string("null") : std::to_string(graces)) +
              ", \"expiries\": " + std::to_string(expiries) + "}";
}

void CheckReport::End() {
  if (!json_) {
    Heading("Summary");
    console_->Write(problems_ == 0
                        ? std::string("board OK\n")
                        : Plural(problems_, "problem", "problems") + "\n");
    return;
  }
  // No further heading follows to close the last section, so it is closed here.
  EndSection();
  auto joined = [](const std::vector<std::string>& items,
                   const std::string& apart) {
    std::string text;
    for (const std::string& item : items) {
      text += (text.empty() ? "" : apart) + item;
    }
    return text;
  };
  // The collected pieces are JSON already and are joined without further escaping.
  console_->Write(
      "{\"settings\": {" + joined(settings_, ", ") +
      "},\n \"sections\": [\n  " + joined(sections_, ",\n  ") +
      "],\n \"problems\": [" +
      (problem_list_.empty() ? std::string()
                             : "\n  " + joined(problem_list_, ",\n  ")) +
      "],\n \"forecast\": " + forecast_ +
      ",\n \"problem_count\": " + std::to_string(problems_) +
      ",\n \"verdict\": " + (problems_ == 0 ? "\"board OK\"" : "\"problems\"") +
      "}\n");
}

void ShowFindings(const Findings& findings, CheckReport* report) {
  for (const Finding& f : findings) {
    // Missing and not regular files are told by ShowFile.
    if (f.kind == Finding::Kind::kDamaged) report->Problem(f.Message());
  }
}

}  // namespace check

std::string OwnerAndMode(platform::Env* env, const platform::FileFacts& facts) {
  char mode[8];
  // Only the permission and special bits are kept, at most four octal digits, which fit the
  // buffer.
  std::snprintf(mode, sizeof mode, "%04o", facts.permissions & 07777);
  return env->AccountName(facts.owner) + ":" + env->GroupName(facts.group) +
         ", mode " + mode;
}

platform::Status CheckBoard(platform::Env* env, platform::Console* console,
                            bool json) {
  check::CheckReport report(console, json);
  const int32_t today = board::TodayDayNumber(env);
  report.Info("Board check of " + board::DayNumberToDate(today) +
                  ": nothing is written",
              "");
  // The host is named before the control file's own lines, which ask for
  // it; a file that cannot be read names QuickBBS, as the commands take it.
  Settings asked;
  platform::FileFacts control;
  // The look-up comes first, so that a missing file or one that is not regular is never passed to
  // ReadControlFile.
  if (!env->LookUpFile(board::kControlFileName, &control).ok() ||
      !control.regular || !ReadControlFile(env, &asked).ok()) {
    // A read that failed midway may have set some values, so all go back to their defaults.
    asked = Settings();
  }
  if (asked.host == Host::kEleBbs) {
    report.Info(
        "The board's files are read as EleBBS and RemoteAccess 2 write them "
        "(HOST ELEBBS): USERS.BBS of 1016-byte records, the dates in "
        "KESTRAVA.MBR, a Hudson message base",
        "");
  } else {
    report.Info(
        "The board's files are read as QuickBBS 2.x writes them: USERS.BBS "
        "of 158-byte records, a Hudson message base",
        "");
  }
  // Starts afresh rather than from the early reading, because CheckControlFile reads for the
  // report and fills these settings for the steps below.
  Settings settings;
  check::CheckControlFile(env, &report, &settings);
  check::ShowSettings(settings, &report);
  // Comes after ShowSettings, so the settings are shown with the directories as configured, and
  // before the file and caller checks, whose lines then name host paths.
  report.NameDirectoriesOf(settings);
  check::BoardFiles files;
  check::CheckFiles(env, settings, &report, &files);
  check::CheckCallers(env, settings, today, files, &report);

  // Written before the status is chosen, so the report is complete whether or not problems were
  // found.
  report.End();
  if (report.problems() == 0) return platform::Status::OK();
  return platform::Status::Ended(platform::Status::Code::kBoardStopped);
}

}  // namespace maint
