// SPDX-License-Identifier: MIT
#include "maint/commands/status_line.h"

#include <algorithm>
#include <memory>
#include <string_view>
#include <vector>

#include "board/calendar.h"
#include "board/file_names.h"
#include "maint/check/board_check.h"
#include "maint/session/board_view.h"

namespace maint {

using platform::Status;

namespace {

// "mm/dd/yy hh:mm  " before every message of the log.
constexpr size_t kMessageColumn = 16;
constexpr size_t kWhenLength = 14;
// The log's tail is read this much at first, then twice as much each time
// until it holds the whole run of the last sweep.
constexpr uint64_t kFirstTail = 1 << 20;

// This text and the next are compared with the whole message, so a line that merely begins like
// them starts no run; kAborted below is a prefix.
constexpr std::string_view kLogBegun =
    "***** QuickBBS Kestravion Maintence Log file begun  *****";
constexpr std::string_view kProgramStarted = "Program started";
constexpr std::string_view kAborted = "Program aborted: ";
constexpr std::string_view kUpdateCompleted = "Update completed";

bool StartsWith(std::string_view text, std::string_view prefix) {
  return text.substr(0, prefix.size()) == prefix;
}

// A notice line of the sweep: "Warning msg written to: NAME" or, with
// reminder stages, "Warning msg (7 days) written to: NAME".
bool IsSweepNotice(std::string_view message, std::string_view kind) {
  return StartsWith(message, kind) &&
         message.find(" written to: ") != std::string_view::npos;
}

// One run of the log: its lines' messages and the time of its first.
struct LogRun {
  bool whole = false;
  std::string when;
  // Views into the text given to RunsOf, which must outlive the run; `when` is a copy.
  std::vector<std::string_view> messages;
};

std::vector<LogRun> RunsOf(std::string_view text) {
  // The run made up front takes the lines that come before any start line. Its `whole` stays false
  // and its `when` empty, and it keeps runs.back() valid from the first line on.
  std::vector<LogRun> runs(1);
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find('\n', at);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(at, end - at);
    at = end + 1;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    // Too short to hold a message. A line of exactly 16 characters passes with an empty message,
    // which the dash test below then drops.
    if (line.size() < kMessageColumn) continue;
    const std::string_view message = line.substr(kMessageColumn);
    if (message == kLogBegun || message == kProgramStarted) {
      // The start line itself is not kept as a message, so a run with nothing logged after it has
      // an empty list.
      runs.push_back(
          LogRun{true, std::string(line.substr(0, kWhenLength)), {}});
      continue;
    }
    // The line of dashes that sets runs apart belongs to none.
    if (message.find_first_not_of('-') == std::string_view::npos) continue;
    runs.back().messages.push_back(message);
  }
  return runs;
}

std::string Plural(int64_t n, const std::string& one, const std::string& many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

// What --check finds: the number of problems its summary line counts.
class CountingConsole : public platform::Console {
 public:
  // The whole report gathers in last_line_, since it may come in pieces; Problems() cuts out the
  // last line.
  void Write(const std::string& text) override { last_line_ += text; }
  void WriteUntrusted(const std::string& text) override { Write(text); }
  void ClearScreen() override {}
  void SetColor(int, int) override {}
  int WaitKey() override { return 'N'; }
  bool IsTerminal() override { return false; }

  // The report's last line: "board OK", or "N problems".
  int64_t Problems() const {
    std::string_view text = last_line_;
    // The closing newline has to go first, or the last line would be empty. With no other newline
    // rfind gives npos, and npos + 1 is 0, which keeps the whole text.
    if (!text.empty() && text.back() == '\n') text.remove_suffix(1);
    text = text.substr(text.rfind('\n') + 1);
    if (text == "board OK") return 0;
    int64_t n = 0;
    for (char c : text.substr(0, text.find(' '))) {
      // Only a leading number counts: "12 problems" gives 1, then 12. A last line in any other
      // form counts as one problem, as does an empty report, which leaves n at 0 and is raised to
      // 1 below.
      if (c < '0' || c > '9') return 1;
      n = n * 10 + (c - '0');
    }
    return std::max<int64_t>(n, 1);
  }

 private:
  std::string last_line_;
};

// The log's tail, grown until it holds the last sweep's run whole.
Status ReadLog(platform::Env* env, const std::string& path, SweepInLog* sweep) {
  // Without a log *sweep keeps its defaults, so `found` stays false, and this is no failure.
  if (!env->FileExists(path)) return Status::OK();
  std::unique_ptr<platform::RandomAccessFile> file;
  RETURN_IF_ERROR(
      env->OpenRandomAccess(path, platform::AccessMode::kReadOnly, &file));
  uint64_t size = 0;
  Status s = file->Size(&size);
  // Each pass reads a fresh tail and replaces *sweep. For a 5 MiB log the tails are 1, 2 and 4
  // MiB, then 8, which covers the file from offset 0 and ends the loop whatever it holds.
  for (uint64_t tail = kFirstTail; s.ok(); tail *= 2) {
    const uint64_t from = size > tail ? size - tail : 0;
    std::string text;
    s = file->ReadAt(from, static_cast<size_t>(size - from), &text);
    if (!s.ok()) break;
    // A line cut by the start of the tail is no line.
    if (from > 0) text.erase(0, std::min(text.size(), text.find('\n') + 1));
    *sweep = LastSweepInLog(text);
    // A sweep found without its start line may have more notices further back, so its counts are
    // not final until the tail reaches that line.
    if (from == 0 || (sweep->found && sweep->whole)) break;
  }
  Status closed = file->Close();
  RETURN_IF_ERROR(s);
  return closed;
}

std::string SweepText(const SweepInLog& sweep) {
  if (!sweep.found) return "no UPDATE in the log";
  std::string text = "last UPDATE " + sweep.when;
  text += sweep.completed ? " completed" : " stopped (" + sweep.stoppedBy + ")";
  text += ": " + std::to_string(sweep.warned) + " warned, " +
          std::to_string(sweep.expired) + " expired";
  if (sweep.grace > 0)
    text += ", " + Plural(sweep.grace, "grace notice", "grace notices");
  return text;
}

std::string JsonText(const std::string& cp437) {
  return JsonString(NameUtf8(cp437));
}

}  // namespace

// Splits the log into runs, takes the last one holding a sweep line, counts its notices, then
// looks at the runs behind it for an aborted one. ReadLog calls it again for each longer tail.
SweepInLog LastSweepInLog(const std::string& log_text) {
  SweepInLog sweep;
  const std::vector<LogRun> runs = RunsOf(log_text);
  size_t last = runs.size();
  for (size_t r = runs.size(); r-- > 0;) {
    for (std::string_view m : runs[r].messages) {
      if (m == kUpdateCompleted || IsSweepNotice(m, "Warning msg") ||
          IsSweepNotice(m, "Grace msg") || IsSweepNotice(m, "Expired msg") ||
          IsSweepNotice(m, "Summary msg")) {
        last = r;
        break;
      }
    }
    if (last != runs.size()) break;
  }
  if (last != runs.size()) {
    const LogRun& run = runs[last];
    sweep.found = true;
    sweep.whole = run.whole;
    sweep.when = run.when;
    for (std::string_view m : run.messages) {
      if (m == kUpdateCompleted) sweep.completed = true;
      if (IsSweepNotice(m, "Warning msg")) ++sweep.warned;
      if (IsSweepNotice(m, "Grace msg")) ++sweep.grace;
      if (IsSweepNotice(m, "Expired msg")) ++sweep.expired;
    }
    if (!sweep.completed) {
      sweep.stoppedBy = run.messages.empty()
                            ? std::string("no line after its start")
                            : std::string(run.messages.back());
    }
  }
  // Any run after it: one that was aborted may have been the next sweep.
  for (size_t r = last == runs.size() ? 0 : last + 1; r < runs.size(); ++r) {
    const auto& m = runs[r].messages;
    // Only a run whose final message is the abort counts. A later one overwrites an earlier, so
    // the latest remains; with no sweep at all, every run is looked at.
    if (!m.empty() && StartsWith(m.back(), kAborted)) {
      sweep.abortedWhen = runs[r].when;
      sweep.abortedBy = std::string(m.back().substr(kAborted.size()));
    }
  }
  return sweep;
}

// Gathers the counts from the board view, the sweep from the log and the problems from a captured
// check before printing, so a failure to read the view or the log returns with no status line.
Status ShowStatus(platform::Env* env, platform::Console* console, bool json) {
  BoardView view;
  RETURN_IF_ERROR(ReadBoardView(env, &view));
  const Settings& settings = view.settings;
  int64_t members = 0, due = 0, in_grace = 0;
  for (const CallerState& c : view.callers) {
    if (!IsPaidNow(c, view.today)) continue;
    ++members;
    if (c.graceEnd != 0) ++in_grace;
    // A caller in grace is counted there and not as due, and a permanent membership never falls
    // due. With warnDays 7, an expiry 7 days ahead is due and one 8 days ahead is not.
    if (c.graceEnd == 0 && c.expiry != board::kDayPermanent &&
        c.expiry - view.today <= settings.warnDays) {
      ++due;
    }
  }
  SweepInLog sweep;
  RETURN_IF_ERROR(
      ReadLog(env, settings.logDirectory + board::kLogFileName, &sweep));
  CountingConsole check;
  // The returned status is dropped because the verdict is read from the report: a check that ended
  // without printing still counts as one problem.
  CheckBoard(env, &check).IgnoreError();
  const int64_t problems = check.Problems();
  const bool ok = problems == 0 && sweep.found && sweep.completed &&
                  sweep.abortedWhen.empty();

  if (json) {
    std::string out = "{\"members\": " + std::to_string(members) +
                      ", \"due\": " + std::to_string(due) +
                      ", \"warn_days\": " + std::to_string(settings.warnDays) +
                      ", \"in_grace\": " + std::to_string(in_grace) +
                      ", \"last_update\": ";
    if (sweep.found) {
      out += "{\"time\": " + JsonString(sweep.when) +
             ", \"completed\": " + (sweep.completed ? "true" : "false") +
             ", \"stopped_by\": " +
             (sweep.completed ? "null" : JsonText(sweep.stoppedBy)) +
             ", \"warned\": " + std::to_string(sweep.warned) +
             ", \"grace\": " + std::to_string(sweep.grace) +
             ", \"expired\": " + std::to_string(sweep.expired) + "}";
    } else {
      out += "null";
    }
    out += ", \"aborted_after\": ";
    out += sweep.abortedWhen.empty()
               ? "null"
               : "{\"time\": " + JsonString(sweep.abortedWhen) +
                     ", \"message\": " + JsonText(sweep.abortedBy) + "}";
    out += ", \"board_problems\": " + std::to_string(problems) +
           ", \"ok\": " + (ok ? "true" : "false") + "}\n";
    console->WriteData(out);
  } else {
    std::string line =
        Plural(members, "member", "members") + ", " + std::to_string(due) +
        " due within " + Plural(settings.warnDays, "day", "days") + ", " +
        std::to_string(in_grace) + " in grace; " + SweepText(sweep);
    if (!sweep.abortedWhen.empty()) {
      line += std::string(sweep.found ? "; a later run" : "; a run") +
              " was aborted " + sweep.abortedWhen + ": " + sweep.abortedBy;
    }
    line += problems == 0
                ? "; board OK"
                : "; board: " + Plural(problems, "problem", "problems") +
                      " (kestrava --check lists them)";
    // The log's lines may hold a caller's name: shown as untrusted text.
    console->WriteUntrusted(line);
    console->Write("\n");
  }
  // Told after the status, and through standard error, so the JSON object or the line stays alone
  // on its output. It does not change `ok`.
  if (view.interrupted) {
    console->MoveTextToStandardError();
    console->Write("kestrava: " + view.journalPath +
                   " records an interrupted change; the next run undoes it\n");
  }
  if (ok) return Status::OK();
  return Status::Ended(Status::Code::kBoardStopped);
}

}  // namespace maint
