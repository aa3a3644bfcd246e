#include "maint/board_check.h"

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <utility>
#include <vector>

#include "board/ascii_upper.h"
#include "board/calendar.h"
#include "board/date_file.h"
#include "board/file_names.h"
#include "board/message_base_format.h"
#include "board/number_text.h"
#include "board/user_record.h"
#include "maint/board_damage.h"
#include "maint/board_session.h"
#include "maint/control_file.h"
#include "maint/messages/message_template.h"
#include "maint/settings.h"
#include "platform/coding.h"
#include "platform/status.h"

namespace maint {

namespace {

using board::kUserRecordSize;
using board::RecordName;
using platform::FileFacts;
using platform::Status;

// Of the problems of one kind, this many are shown; the rest are counted.
constexpr int64_t kListed = 20;
// How much of an item a report line quotes.
constexpr size_t kShownItem = 60;
// Names are compared for duplicates by a hash each, for at most this many
// records (4 MB), so that the check stays small whatever the user file.
constexpr size_t kMaxHashedNames = 262144;
using board::kMaxMessages;
using board::kSubjectPlaces;
constexpr uint64_t kMaxTextBlocks = board::kMaxTextBlock;

enum ListedKind { kItemProblem, kValueProblem, kUnmatchedName, kDuplicateName,
                  kListedKinds };

std::string Plural(int64_t n, const std::string& one, const std::string& many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

std::string Quoted(const std::string& text) { return "\"" + text + "\""; }

// What the report writes: headings, lines of facts and problem lines,
// which it counts. Text from the board's files goes out as untrusted.
class CheckReport {
 public:
  explicit CheckReport(platform::Console* console) : console_(console) {}

  void Heading(const std::string& title) {
    if (lines_ > 0) console_->Write("\n");
    console_->Write(title + "\n");
    ++lines_;
  }
  void Info(const std::string& text, const std::string& indent = "  ") {
    console_->Write(indent);
    console_->WriteUntrusted(text);
    console_->Write("\n");
    ++lines_;
  }
  void Problem(const std::string& text) {
    ++problems_;
    Info(text, "  problem: ");
  }
  // A problem of a kind that may come very often: the first kListed are
  // shown, the others only counted (and told by EndListed).
  void Listed(ListedKind kind, const std::string& text) {
    ++problems_;
    if (listed_[kind]++ < kListed) Info(text, "  problem: ");
  }
  // Problems of the kind that are counted without a line of their own.
  void CountListed(ListedKind kind, int64_t n) {
    problems_ += n;
    listed_[kind] += n;
  }
  void EndListed(ListedKind kind, const std::string& what) {
    if (listed_[kind] > kListed) {
      Info("... and " + std::to_string(listed_[kind] - kListed) +
           " more " + what);
    }
    listed_[kind] = 0;
  }

  int64_t problems() const { return problems_; }

 private:
  platform::Console* console_;
  int64_t lines_ = 0;
  int64_t problems_ = 0;
  int64_t listed_[kListedKinds] = {};
};

size_t EditDistance(const std::string& a, const std::string& b) {
  std::vector<size_t> row(b.size() + 1);
  for (size_t j = 0; j <= b.size(); ++j) row[j] = j;
  for (size_t i = 1; i <= a.size(); ++i) {
    size_t diagonal = row[0];
    row[0] = i;
    for (size_t j = 1; j <= b.size(); ++j) {
      const size_t above = row[j];
      row[j] = std::min({row[j] + 1, row[j - 1] + 1,
                         diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
      diagonal = above;
    }
  }
  return row[b.size()];
}

std::string ShownItem(const std::string& item) {
  if (item.size() <= kShownItem) return Quoted(item);
  return Quoted(item.substr(0, kShownItem) + "...");
}

// ---- Control file --------------------------------------------------------

struct KeyUse {
  std::vector<int64_t> lines;  // the first few
  int64_t count = 0;
  int64_t last = 0;
};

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
  std::map<std::string, KeyUse> uses;
  Status read = ReadControlFile(
      env, settings,
      [&](const ControlItem& item, const ControlItemOutcome& outcome) {
        const std::string line = "line " + std::to_string(item.line) + ": ";
        if (item.cut) {
          report->Listed(kItemProblem,
                         line + "an item longer than " +
                             std::to_string(kMaxControlItemLength) +
                             " characters is cut there");
        }
        switch (outcome.kind) {
          case ControlItemOutcome::Kind::kNothing:
            return;
          case ControlItemOutcome::Kind::kUnknown: {
            std::string text =
                line + ShownItem(item.text) + " sets nothing: no key begins it";
            const std::string near = NearestControlKey(item.text);
            if (!near.empty()) text += " (did you mean " + near + "?)";
            report->Listed(kItemProblem, text);
            return;
          }
          case ControlItemOutcome::Kind::kNoLevel:
            for (const std::string& note : outcome.notes) {
              report->Listed(kItemProblem, line + ShownItem(item.text) + ": " +
                                               note);
            }
            return;
          case ControlItemOutcome::Kind::kListed:
            // One more value of the list its key began: no second use.
            for (const std::string& note : outcome.notes) {
              report->Listed(kValueProblem, line + outcome.key + ": " + note);
            }
            return;
          case ControlItemOutcome::Kind::kSet:
            break;
        }
        for (const std::string& note : outcome.notes) {
          report->Listed(kValueProblem, line + outcome.key + ": " + note);
        }
        KeyUse& use = uses[outcome.key];
        if (use.lines.size() < 5) use.lines.push_back(item.line);
        ++use.count;
        use.last = item.line;
      });
  report->EndListed(kItemProblem, "lines that set nothing");
  report->EndListed(kValueProblem, "values that read differently");
  if (!read.ok()) report->Problem(read.message());
  for (const auto& [key, use] : uses) {
    if (use.count < 2) continue;
    std::string lines;
    for (size_t i = 0; i < use.lines.size(); ++i) {
      lines += (i == 0 ? "" : ", ") + std::to_string(use.lines[i]);
    }
    if (use.count > static_cast<int64_t>(use.lines.size())) lines += ", ...";
    report->Problem(key + " is given " + std::to_string(use.count) +
                    " times (lines " + lines + "): line " +
                    std::to_string(use.last) + " wins");
  }
  if (settings->renewFlag.empty()) {
    report->Problem(
        "RENEWFLAG is not given: no flag remembers a warning, so every UPDATE "
        "warns every caller whose date is near again");
  }
}

std::string Given(const std::string& value, const std::string& otherwise) {
  return value.empty() ? "(not given: " + otherwise + ")" : value;
}

std::string FlagTemplateText(const std::string& value) {
  return value.empty() ? "(not given: no flag changes)" : Quoted(value);
}

void ShowSettings(const Settings& s, CheckReport* report) {
  report->Info("Settings in effect:");
  auto show = [report](const std::string& key, const std::string& value) {
    std::string padded = key;
    padded.resize(std::max<size_t>(key.size() + 1, 13), ' ');
    report->Info(padded + value, "    ");
  };
  show("LOGFILE", Given(s.logDirectory, "the log is in the current directory"));
  show("QBBSBBSDIR",
       Given(s.bbsDirectory, "the host's files are in the current directory"));
  show("SYSOPNAME", s.sysopName.empty() ? "(not given: notices have no sender)"
                                        : Quoted(s.sysopName));
  show("WARNDAYS", std::to_string(s.warnDays));
  show("RENEWFLAG", Given(s.renewFlag, "no flag"));
  show("MAXLEVL", std::to_string(s.maxLevel));
  show("EXTDATEDIR",
       Given(s.extDateFile, "dates are kept in USERS.BBS, in-record mode"));
  show("REGUSERSEC", std::to_string(s.regUserSec));
  const char sets[] = "ABCD";
  for (int set = 0; set < 4; ++set) {
    show(std::string("REG") + sets[set] + "FLAG",
         FlagTemplateText(s.regFlags[set]));
  }
  for (int level = 1; level <= 5; ++level) {
    const std::string digit = std::to_string(level);
    show("UPGUSERSEC" + digit, std::to_string(s.upgUserSec[level]));
    for (int set = 0; set < 4; ++set) {
      show(std::string("UPG") + sets[set] + "FLAG" + digit,
           FlagTemplateText(s.upgFlags[level][set]));
    }
    show("NETCREDT" + digit, std::to_string(s.netCredit[level]));
  }
}

// ---- Files ---------------------------------------------------------------

enum class Use { kRead, kReadWrite };

// One line for a file a command uses; false (and a problem) when it is not
// there as it must be.
using Details = std::function<std::string(const FileFacts&)>;

std::string NoDetails(const FileFacts&) { return ""; }

bool ShowFile(platform::Env* env, CheckReport* report, const std::string& path,
              bool required, Use use, const Details& details,
              FileFacts* facts) {
  Status looked = env->LookUpFile(path, facts);
  if (!looked.ok()) {
    report->Problem(looked.message());
    return false;
  }
  if (!facts->exists) {
    if (required) report->Problem(path + ": not found");
    return false;
  }
  if (!facts->regular) {
    report->Problem(path + ": " + facts->kind + ", not a regular file");
    return false;
  }
  std::string line = path;
  if (facts->hostPath != path) line += ", found at " + facts->hostPath;
  const std::string more = details(*facts);
  if (!more.empty()) line += ", " + more;
  report->Info(line);
  if (!facts->readable) report->Problem(path + ": not readable by this user");
  if (use == Use::kReadWrite && !facts->writable) {
    report->Problem(path + ": not writable by this user");
  }
  return true;
}

void ShowFindings(const Findings& findings, CheckReport* report) {
  for (const Finding& f : findings) {
    // Missing and not regular files are told by ShowFile.
    if (f.kind == Finding::Kind::kDamaged) report->Problem(f.Message());
  }
}

void CheckLog(platform::Env* env, const Settings& settings,
              CheckReport* report) {
  const std::string path = settings.logDirectory + board::kLogFileName;
  FileFacts facts;
  if (ShowFile(env, report, path, false, Use::kReadWrite,
               [](const FileFacts&) { return std::string("appended to"); },
               &facts)) {
    return;
  }
  if (facts.exists) return;
  const std::string directory =
      settings.logDirectory.empty() ? "." : settings.logDirectory;
  FileFacts dir;
  Status looked = env->LookUpFile(directory, &dir);
  if (!looked.ok()) {
    report->Problem(looked.message());
  } else if (!dir.exists || dir.regular) {
    report->Problem(path + ": its directory " + directory +
                    " does not exist: every command stops");
  } else if (!dir.writable) {
    report->Problem(path + ": its directory " + directory +
                    " is not writable by this user: every command stops");
  } else {
    report->Info(path + ": not there yet; the first run begins it");
  }
}

// Every change is first written to the rollback journal beside USERS.BBS.
// A journal that is there was left by a run that was stopped part way: the
// files may show that change half done until the next command undoes it.
void CheckJournal(platform::Env* env, const Settings& settings,
                  CheckReport* report) {
  const std::string path = settings.bbsDirectory + kJournalFileName;
  FileFacts facts;
  Status looked = env->LookUpFile(path, &facts);
  if (!looked.ok()) {
    report->Problem(looked.message());
    return;
  }
  if (facts.exists) {
    report->Info(path + ": left by a run that was stopped part way; the "
                 "next command first undoes the change it records");
  }
  const std::string directory =
      settings.bbsDirectory.empty() ? "." : settings.bbsDirectory;
  FileFacts dir;
  looked = env->LookUpFile(directory, &dir);
  if (!looked.ok()) {
    report->Problem(looked.message());
  } else if (dir.exists && !dir.regular && !dir.writable) {
    report->Problem(path + ": its directory " + directory +
                    " is not writable by this user: every command that "
                    "writes stops");
  }
}

void CheckTemplate(platform::Env* env, const std::string& name, bool required,
                   const std::string& when_missing, CheckReport* report) {
  FileFacts facts;
  Status looked = env->LookUpFile(name, &facts);
  if (looked.ok() && !facts.exists && !required) {
    report->Info(name + ": none; " + when_missing);
    return;
  }
  if (!ShowFile(env, report, name, required, Use::kRead, NoDetails, &facts)) {
    return;
  }
  if (facts.size == 0) {
    report->Problem(name + ": empty: the notice has no subject and no text");
    return;
  }
  MessageTemplate tmpl;
  Status loaded = LoadTemplate(env, name, &tmpl);
  if (!loaded.ok()) {
    report->Problem(loaded.message());
    return;
  }
  const std::string& subject = tmpl.slots[0];
  std::string text = "    subject " + Quoted(subject.substr(0, kSubjectPlaces));
  if (subject.size() > kSubjectPlaces) {
    text += " (cut to 72 of its " + std::to_string(subject.size()) +
            " characters)";
  }
  if (subject.empty()) text = "    no subject";
  report->Info(text + ", " +
                   Plural(tmpl.blockCount, "text block", "text blocks"),
               "");
  if (tmpl.cut) {
    report->Problem(name + ": longer than a notice holds (50 blocks of 255 "
                    "characters with the tear line): only its first " +
                    Plural(tmpl.lineCount, "text line is", "text lines are") +
                    " posted");
  }
}

void CheckTemplates(platform::Env* env, CheckReport* report) {
  CheckTemplate(env, "Warning.msg", true, "", report);
  CheckTemplate(env, "Expired.msg", true, "", report);
  FileFacts level0;
  const bool has_level0 =
      env->LookUpFile("Subscrb0.msg", &level0).ok() && level0.exists;
  CheckTemplate(env, "Subscrb0.msg", false,
                "a level without a notice of its own posts nothing", report);
  for (int level = 1; level <= 5; ++level) {
    const std::string digit = std::to_string(level);
    CheckTemplate(env, "Subscrb" + digit + ".msg", false,
                  has_level0 ? "level " + digit + " posts Subscrb0.msg"
                             : "level " + digit + " posts no notice",
                  report);
  }
}

// ---- Callers -------------------------------------------------------------

struct CallerSurvey {
  int64_t records = 0;
  int64_t members = 0;
  int64_t deleted = 0;
  int64_t warnings = 0;
  int64_t expiries = 0;
  int64_t undated = 0;  // slots whose date is not there
  DateSlotUse slots;
  std::vector<std::pair<int64_t, std::string>> unmatched;  // the first few
  int64_t unmatchedCount = 0;
  std::vector<std::pair<uint64_t, int64_t>> nameHashes;
  bool hashesCapped = false;
};

uint64_t NameHash(const std::string& name) {
  uint64_t hash = 14695981039346656037ull;
  for (unsigned char c : name) {
    hash ^= c;
    hash *= 1099511628211ull;
  }
  return hash;
}

// The add command finds a caller by word 2, a blank and word 3 of its
// command line: a name of exactly two words, one blank between.
bool IsTwoWords(const std::string& name) {
  const size_t blank = name.find(' ');
  return blank != std::string::npos && blank > 0 &&
         blank + 1 < name.size() &&
         name.find(' ', blank + 1) == std::string::npos;
}

struct SweepForecast {
  const Settings& settings;
  int32_t today;
  bool external;
  const std::string& dates;  // the date file's first records
};

void SurveyRecord(const SweepForecast& f, int64_t r, const UserRecord& record,
                  CallerSurvey* survey) {
  ++survey->records;
  survey->slots.Add(r, record);
  const std::string name = RecordName(record);
  if (survey->nameHashes.size() < kMaxHashedNames) {
    survey->nameHashes.push_back({NameHash(board::AsciiUpper(name)), r});
  } else {
    survey->hashesCapped = true;
  }
  if (record.HasAttribute(board::kAttrDeleted)) {
    ++survey->deleted;
    return;
  }
  if (record.HasAttribute(board::kAttrSubscriber)) ++survey->members;
  if (!IsTwoWords(name)) {
    if (survey->unmatched.size() < kListed) survey->unmatched.push_back({r, name});
    ++survey->unmatchedCount;
  }
  if (r < 2) return;  // the sweep never examines record 1
  int32_t day = board::kDayUnset;
  if (!f.external) {
    day = record.recordExpiry();
  } else if (record.HasDateSlot()) {
    const size_t at = (record.dateSlot() - 1) * board::kDateRecordSize;
    if (at + board::kDateRecordSize > f.dates.size()) {
      ++survey->undated;
      return;
    }
    day = platform::DecodeSigned32(f.dates.data() + at);
  }
  if (day == board::kDayUnset ||
      record.securityLevel() > f.settings.maxLevel) {
    return;
  }
  if (day < int64_t{f.today} + f.settings.warnDays &&
      board::TestFlag(record, f.settings.renewFlag) != 1) {
    ++survey->warnings;
  }
  if (day < f.today && record.HasAttribute(board::kAttrSubscriber)) {
    ++survey->expiries;
  }
}

Status ReadPrefix(platform::Env* env, const std::string& path, size_t n,
                  std::string* bytes) {
  std::unique_ptr<platform::RandomAccessFile> file;
  RETURN_IF_ERROR(
      env->OpenRandomAccess(path, platform::AccessMode::kReadOnly, &file));
  Status s = file->ReadAt(0, n, bytes);
  Status c = file->Close();
  RETURN_IF_ERROR(s);
  return c;
}

// Duplicate names: records whose upper-cased names are equal, of which the
// add command only ever finds the first.
void ReportDuplicates(platform::Env* env, const std::string& user_path,
                      CallerSurvey* survey, CheckReport* report) {
  std::vector<std::pair<uint64_t, int64_t>>& hashes = survey->nameHashes;
  std::sort(hashes.begin(), hashes.end());
  std::unique_ptr<platform::RandomAccessFile> file;
  Status s =
      env->OpenRandomAccess(user_path, platform::AccessMode::kReadOnly, &file);
  if (!s.ok()) {
    report->Problem(s.message());
    return;
  }
  auto name_of = [&](int64_t r, std::string* name) {
    std::string bytes;
    Status read = file->ReadAt((r - 1) * kUserRecordSize, kUserRecordSize,
                               &bytes);
    *name = read.ok() ? board::AsciiUpper(RecordName(UserRecord(bytes))) : "";
    return read;
  };
  for (size_t i = 0; i < hashes.size();) {
    size_t end = i + 1;
    while (end < hashes.size() && hashes[end].first == hashes[i].first) ++end;
    if (end - i > 1) {
      // Equal hashes: the names themselves decide, first record first.
      std::vector<std::pair<std::string, int64_t>> names;
      for (size_t k = i; k < end; ++k) {
        std::string name;
        if (name_of(hashes[k].second, &name).ok()) {
          names.push_back({name, hashes[k].second});
        }
      }
      std::sort(names.begin(), names.end());
      for (size_t a = 0; a < names.size();) {
        size_t b = a + 1;
        while (b < names.size() && names[b].first == names[a].first) ++b;
        if (b - a > 1) {
          std::string records;
          for (size_t k = a; k < b && k < a + 5; ++k) {
            records += (k == a ? "" : ", ") + std::to_string(names[k].second);
          }
          if (b - a > 5) records += ", ...";
          report->Listed(kDuplicateName,
                         "the name " + names[a].first + " is on records " +
                             records + ": the add command finds record " +
                             std::to_string(names[a].second) + " only");
        }
        a = b;
      }
    }
    i = end;
  }
  report->EndListed(kDuplicateName, "duplicate names");
  file->Close();
  if (survey->hashesCapped) {
    report->Info("names after record " + std::to_string(kMaxHashedNames) +
                 " are not compared for duplicates");
  }
}

void ReportCallers(platform::Env* env, const std::string& user_path,
                   CallerSurvey* survey, CheckReport* report) {
  report->Heading("Callers");
  report->Info(Plural(survey->records, "record", "records") + ", " +
               Plural(survey->members, "paid member", "paid members") + ", " +
               Plural(survey->deleted, "deleted record", "deleted records"));
  report->Info("UPDATE today would warn " +
               Plural(survey->warnings, "caller", "callers") + " and expire " +
               Plural(survey->expiries, "member", "members"));
  if (survey->undated > 0) {
    report->Info(Plural(survey->undated, "caller has", "callers have") +
                 " no date in the date file: UPDATE stops before them");
  }
  for (const auto& [record, name] : survey->unmatched) {
    report->Listed(kUnmatchedName,
                   "record " + std::to_string(record) + ", " + Quoted(name) +
                       ": not a name of two words, which the add command "
                       "cannot be given");
  }
  report->CountListed(kUnmatchedName,
                      survey->unmatchedCount -
                          static_cast<int64_t>(survey->unmatched.size()));
  report->EndListed(kUnmatchedName, "names of other than two words");
  ReportDuplicates(env, user_path, survey, report);
}

void CheckMessageBaseFiles(platform::Env* env, const Settings& settings,
                           CheckReport* report) {
  const std::string& directory = settings.bbsDirectory;
  Findings findings;
  MessageBaseShape shape;
  Status s = InspectMessageBase(env, directory, &findings, &shape);
  if (!s.ok()) {
    report->Problem(s.message());
    return;
  }
  for (int f = 0; f < kMessageBaseFiles; ++f) {
    const std::string path = directory + kMessageBaseNames[f];
    std::string details;
    if (shape.present[f]) {
      const uint64_t n = shape.Records(static_cast<MessageBaseFile>(f));
      switch (f) {
        case kMsgInfo:
          if (shape.info.size() >= kMessageBaseRecordSizes[kMsgInfo]) {
            details = "highest message number " +
                      std::to_string(platform::DecodeFixed16(
                          shape.info.data() + 2)) +
                      ", " +
                      Plural(platform::DecodeFixed16(shape.info.data() + 4),
                             "message", "messages") +
                      ", " +
                      std::to_string(platform::DecodeFixed16(
                          shape.info.data() + 6)) +
                      " on board 1";
          }
          break;
        case kMsgTxt:
          details = Plural(n, "text block", "text blocks");
          break;
        case kMsgHdr:
          details = Plural(n, "header", "headers");
          break;
        default:
          details = Plural(n, "record", "records");
      }
    }
    FileFacts facts;
    ShowFile(env, report, path, true, Use::kReadWrite,
             [&details](const FileFacts&) { return details; }, &facts);
  }
  ShowFindings(findings, report);
  if (!findings.empty() ||
      shape.info.size() < kMessageBaseRecordSizes[kMsgInfo]) {
    return;
  }
  // Room left: each of the totals and the header count stops at 32767,
  // and a message's first text block must be at most 65535.
  int64_t room = kMaxMessages - static_cast<int64_t>(shape.Records(kMsgHdr));
  for (size_t offset : {board::kHighestNumberOffset, board::kMessageCountOffset,
                        board::kBoardCountsOffset}) {
    room = std::min<int64_t>(
        room, kMaxMessages - platform::DecodeSigned16(shape.info.data() +
                                                      offset));
  }
  const uint64_t blocks = shape.Records(kMsgTxt);
  const uint64_t blocks_left =
      blocks > kMaxTextBlocks ? 0 : kMaxTextBlocks - blocks;
  report->Info("room for " + Plural(room, "more message", "more messages") +
               " and about " +
               Plural(blocks_left, "more text block", "more text blocks") +
               " (a base holds at most 32767 messages and 65535 blocks)");
  if (room <= 0 || blocks_left == 0) {
    report->Problem("the message base is full: no notice can be posted");
  }
}

void CheckFiles(platform::Env* env, const Settings& settings, int32_t today,
                CheckReport* report) {
  report->Heading("Files");
  CheckLog(env, settings, report);
  CheckTemplates(env, report);

  const std::string user_path = settings.bbsDirectory + board::kUserFileName;
  const bool external = !settings.extDateFile.empty();
  FileFacts user_facts;
  const bool users_there = ShowFile(
      env, report, user_path, true, Use::kReadWrite,
      [](const FileFacts& f) {
        return Plural(board::UserRecordCount(f.size), "record", "records");
      },
      &user_facts);
  if (users_there && user_facts.size % kUserRecordSize != 0) {
    report->Problem(user_path + ": its " + std::to_string(user_facts.size) +
                    " bytes are not a whole number of 158-byte records");
  }
  CheckJournal(env, settings, report);

  std::string dates;
  FileFacts date_facts, alias_facts;
  bool dates_there = false, alias_there = false;
  if (external) {
    dates_there = ShowFile(
        env, report, settings.extDateFile, true, Use::kReadWrite,
        [](const FileFacts& f) {
          return Plural(f.size / board::kDateRecordSize, "date", "dates");
        },
        &date_facts);
    alias_there = ShowFile(
        env, report, settings.bbsDirectory + board::kAliasFileName, true,
        Use::kReadWrite,
        [](const FileFacts& f) {
          const int64_t next = board::RoundHalfEven(
              static_cast<double>(f.size) / board::kAliasRecordSize + 1);
          return Plural(next - 1, "record", "records") +
                 ", the next new slot " + std::to_string(next);
        },
        &alias_facts);
    if (dates_there) {
      // No slot can lie beyond 32767: nothing past its date is read.
      Status s = ReadPrefix(env, settings.extDateFile,
                            board::kMaxDateSlot * board::kDateRecordSize,
                            &dates);
      if (!s.ok()) report->Problem(s.message());
    }
  } else {
    report->Info("KESTRAVA.DAT and ALIAS.BBS: not used (no EXTDATEDIR)");
  }

  CheckMessageBaseFiles(env, settings, report);

  CallerSurvey survey;
  survey.slots.dateRecords = date_facts.size / board::kDateRecordSize;
  if (users_there) {
    const SweepForecast forecast{settings, today, external, dates};
    Status s = ForEachUserRecord(
        env, user_path, [&](int64_t r, const UserRecord& record) {
          SurveyRecord(forecast, r, record, &survey);
        });
    if (!s.ok()) report->Problem(s.message());
  }
  if (dates_there && users_there) {
    ShowFindings(CheckDateFile(settings.extDateFile, date_facts, survey.slots),
                 report);
  }
  if (alias_there && users_there) {
    ShowFindings(CheckAliasFile(settings.bbsDirectory + board::kAliasFileName,
                                alias_facts, survey.slots),
                 report);
  }
  if (users_there) ReportCallers(env, user_path, &survey, report);
}

}  // namespace

std::string NearestControlKey(const std::string& item) {
  std::string word;
  for (char c : board::AsciiUpper(item)) {
    if (!((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))) break;
    word += c;
  }
  std::string digit;
  if (!word.empty() && word.back() >= '1' && word.back() <= '5') {
    digit = word.substr(word.size() - 1);
  }
  std::string best;
  // At most one edit in three characters of the key, and three in all.
  size_t best_distance = 4;
  for (const std::string& key : ControlKeys()) {
    const bool level = IsLevelKey(key);
    const std::string& compared =
        level && !digit.empty() ? word.substr(0, word.size() - 1) : word;
    const size_t d = EditDistance(compared, key);
    if (d < best_distance && d * 3 <= key.size()) {
      best_distance = d;
      best = level ? key + digit : key;
    }
  }
  return best;
}

int CheckBoard(platform::Env* env, platform::Console* console) {
  CheckReport report(console);
  const int32_t today = board::TodayDayNumber(env);
  report.Info("Board check of " + board::DayNumberToDate(today) +
                  ": nothing is written",
              "");
  Settings settings;
  CheckControlFile(env, &report, &settings);
  ShowSettings(settings, &report);
  CheckFiles(env, settings, today, &report);

  report.Heading("Summary");
  const int64_t problems = report.problems();
  console->Write(problems == 0 ? std::string("board OK\n")
                               : Plural(problems, "problem", "problems") +
                                     "\n");
  return problems == 0 ? platform::kExitDone : platform::kExitBoardStopped;
}

}  // namespace maint
