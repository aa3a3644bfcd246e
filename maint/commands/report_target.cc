// SPDX-License-Identifier: MIT
#include "maint/commands/report_target.h"

#include <cerrno>
#include <string_view>
#include <utility>

#include "board/ascii_upper.h"
#include "board/calendar.h"
#include "board/file_names.h"
#include "board/message_base_format.h"
#include "maint/config/activity_log.h"
#include "maint/config/control_file.h"
#include "maint/session/board_session.h"
#include "platform/first_failure.h"
#include "platform/working_directory.h"

namespace maint {

using board::UserRecord;

using platform::Status;

namespace {

// The screen shows the name through WriteUntrusted: a caller chose it, so
// its control codes must reach the sysop's terminal only as glyphs.
class ScreenTarget : public ReportTarget {
 public:
  explicit ScreenTarget(platform::Console* console) : console_(console) {}

  Status WriteRecordLine(int64_t record_number, const UserRecord& record,
                         int32_t expiry, int32_t today,
                         int32_t grace_end) override {
    line_.clear();
    const NameSpan name = AppendReportLine(record_number, record, expiry, today,
                                           "\n", &line_, grace_end);
    const std::string_view line(line_);
    console_->Write(std::string(line.substr(0, name.begin)));
    console_->WriteUntrusted(std::string(line.substr(name.begin, name.length)));
    console_->Write(std::string(line.substr(name.begin + name.length)));
    return Status::OK();
  }
  // A reader that stopped reading (head, grep -q) has had what it wanted;
  // any other failed write (a full disk behind "> list.txt") fails the
  // report.
  Status Close() override {
    const int error = console_->WriteFailure();
    if (error == 0 || error == EPIPE) return Status::OK();
    return Status::IOError("cannot write to", "standard output", error);
  }

 private:
  platform::Console* console_;
  std::string line_;  // keeps its capacity from line to line
};

// Lines gathered into large writes, so that a long report costs few system
// calls: to a file or the printer, or, with no file, to standard output.
class BufferedTarget : public ReportTarget {
 protected:
  // A text line is some 55 bytes a caller; `flush_size` lets a target
  // whose rows are longer make about as few writes.
  BufferedTarget(std::unique_ptr<platform::WritableFile> file,
                 platform::Console* console, size_t flush_size = 64 * 1024)
      : file_(std::move(file)), console_(console), flush_size_(flush_size) {
    pending_.reserve(flush_size_ + 512);
  }
  ~BufferedTarget() override {
    if (file_) file_->Close().IgnoreError();  // Finish reports a close
  }

  // After each line: a full buffer goes out.
  Status FlushWhenFull() {
    if (pending_.size() >= flush_size_) return Flush();
    return Status::OK();
  }

  // The last bytes out, then the file closed; the first failure wins.
  Status Finish() {
    Status flushed = Flush();
    if (!file_) {
      // As for the screen: a reader that stopped early had what it wanted.
      const int error = console_->WriteFailure();
      if (error == 0 || error == EPIPE) return Status::OK();
      return Status::IOError("cannot write to", "standard output", error);
    }
    Status s = platform::FirstFailure({flushed, file_->Close()});
    file_.reset();
    return s;
  }

  std::string pending_;  // keeps its capacity for the next lines

 private:
  Status Flush() {
    if (pending_.empty()) return Status::OK();
    Status s;
    if (file_) {
      s = file_->Append(pending_);
    } else {
      console_->WriteData(pending_);
    }
    pending_.clear();
    return s;
  }

  std::unique_ptr<platform::WritableFile> file_;  // none: standard output
  platform::Console* console_;
  size_t flush_size_;
};

// A file or the printer: the stored bytes, lines ended by CR LF.
class StreamTarget : public BufferedTarget {
 public:
  explicit StreamTarget(std::unique_ptr<platform::WritableFile> file)
      : BufferedTarget(std::move(file), nullptr) {}

  Status WriteRecordLine(int64_t record_number, const UserRecord& record,
                         int32_t expiry, int32_t today,
                         int32_t grace_end) override {
    AppendReportLine(record_number, record, expiry, today, "\r\n", &pending_,
                     grace_end);
    return FlushWhenFull();
  }

  Status Close() override { return Finish(); }
};

// Which file a path names: its identity where it exists, else where a
// create would put it.
struct Found {
  bool exists = false;
  platform::FileIdentity id;
  std::string createdAt;
};

Found FindFile(platform::Env* env, const std::string& path) {
  Found found;
  found.exists = env->IdentifyFile(path, &found.id).ok();
  if (!found.exists) found.createdAt = platform::PathCreatedAt(path);
  return found;
}

bool SameFile(const Found& a, const Found& b) {
  if (a.exists || b.exists) {
    return a.exists && b.exists && a.id.SameFile(b.id);
  }
  // Neither is there yet: one create would make the other, as the open
  // finds a file without regard to case.
  const size_t sa = a.createdAt.rfind('/');
  const size_t sb = b.createdAt.rfind('/');
  return a.createdAt.substr(0, sa) == b.createdAt.substr(0, sb) &&
         board::AsciiUpper(a.createdAt.substr(sa)) ==
             board::AsciiUpper(b.createdAt.substr(sb));
}

std::string NameOf(const std::string& dos_path) {
  const size_t cut = dos_path.find_last_of("\\/:");
  return board::AsciiUpper(cut == std::string::npos ? dos_path
                                                    : dos_path.substr(cut + 1));
}

// What a door information file or display file is, by its name alone:
// the name typed or the name of the file it leads to.
std::string DoorFileKindByName(platform::Env* env, const std::string& target,
                               const std::string& name) {
  if ((name.size() == 12 && name.starts_with("DORINFO") &&
       name.ends_with(".DEF")) ||
      name == board::kDoorSysFileName || name == board::kDoor32FileName) {
    return "a door information file the host writes";
  }
  if ((name.ends_with(".ANS") || name.ends_with(".ASC")) &&
      env->FileExists(target)) {
    return "a display file of the door";
  }
  return "";
}

std::string DoorFileKind(platform::Env* env, const std::string& target,
                         const std::string& found_at) {
  const std::string kind = DoorFileKindByName(env, target, NameOf(target));
  if (!kind.empty()) return kind;
  return DoorFileKindByName(env, found_at, NameOf(found_at));
}

// The report's row of one caller, value by value into `fields`.
void WriteReportRow(int64_t record_number, const UserRecord& record,
                    int32_t expiry, int32_t today,
                    const std::vector<ReminderStage>& stages, int32_t grace_end,
                    DataFields* fields);

// Rows for a script: to a file or the printer, or, with no file, to
// standard output as they stand.
class DataTarget : public BufferedTarget {
  // A JSON row is some 175 bytes a caller, a CSV row 45: in writes of
  // 256 KB the rows take about as many writes as the text report.
  static constexpr size_t kDataFlushSize = 256 * 1024;

 public:
  DataTarget(std::unique_ptr<platform::WritableFile> file,
             platform::Console* console, DataFormat format,
             std::vector<ReminderStage> stages)
      : BufferedTarget(std::move(file), console, kDataFlushSize),
        writer_(format, ReportFieldNames()),
        stages_(std::move(stages)) {
    writer_.Begin(&pending_);
  }

  Status WriteRecordLine(int64_t record_number, const UserRecord& record,
                         int32_t expiry, int32_t today,
                         int32_t grace_end) override {
    writer_.BeginRow(&pending_);
    WriteReportRow(record_number, record, expiry, today, stages_, grace_end,
                   &writer_);
    writer_.EndRow();
    return FlushWhenFull();
  }

  Status Close() override {
    writer_.End(&pending_);
    return Finish();
  }

 private:
  DataWriter writer_;
  std::vector<ReminderStage> stages_;
};

Status OpenTargetFile(platform::Env* env, const std::string& target,
                      std::unique_ptr<platform::WritableFile>* file) {
  if (IsPrinterDevice(target)) return env->OpenPrinter(target, file);
  return env->CreateWritable(target, file);
}

}  // namespace

std::vector<BoardFile> BoardFilesOf(const Settings& settings) {
  const std::string& bbs = settings.bbsDirectory;
  std::vector<BoardFile> files = {
      {board::kControlFileName, "the control file"},
      {board::kWarningTemplateName, "a message template"},
      {board::kExpiredTemplateName, "a message template"},
  };
  for (int level = 0; level <= board::kPaidLevels; ++level) {
    files.push_back(
        {"Subscrb" + std::to_string(level) + ".msg", "a message template"});
  }
  // The reminder stages' own templates and the grace notice.
  for (const ReminderStage& stage : ReminderStages(settings)) {
    files.push_back({StageTemplateName(stage.days), "a message template"});
  }
  files.push_back({kGraceTemplateName, "a message template"});
  files.push_back(
      {settings.logDirectory + board::kLogFileName, "the activity log"});
  // Also where the control file does not ask for one: an earlier set-up's.
  files.push_back(
      {settings.logDirectory + board::kLedgerFileName, "the ledger of grants"});
  files.push_back({bbs + board::kUserFileName, "the host's user file"});
  files.push_back(
      {bbs + board::kAliasFileName, "the host's alias file, the date slots"});
  if (!settings.extDateFile.empty()) {
    files.push_back({settings.extDateFile, "the expiration date file"});
  }
  // Wherever a date file of an earlier set-up may still lie.
  files.push_back({bbs + board::kDateFileName, "an expiration date file"});
  files.push_back({board::kDateFileName, "an expiration date file"});
  for (const char* name : board::kMessageBaseNames) {
    files.push_back({bbs + name, "a file of the message base"});
  }
  files.push_back({bbs + board::kJournalFileName, "the journal of a change"});
  files.push_back(
      {bbs + board::kBadJournalFileName, "a journal set aside for the sysop"});
  files.push_back({bbs + board::kUnlockRequestFileName,
                   "the message base's unlock request"});
  // Where the door runs (the host picks the directory; by name these are
  // refused anywhere), also as hard links.
  for (const std::string& directory : {std::string(), bbs}) {
    for (const char* name : {board::kDorinfoFileName, board::kDoorSysFileName,
                             board::kDoor32FileName}) {
      files.push_back(
          {directory + name, "a door information file the host writes"});
    }
  }
  return files;
}

Status RefuseBoardFile(platform::Env* env, const Settings& settings,
                       const std::string& target) {
  const Found aimed = FindFile(env, target);
  const std::string path = aimed.exists ? aimed.id.hostPath : aimed.createdAt;
  std::string what = DoorFileKind(env, target, path);
  for (const BoardFile& file : BoardFilesOf(settings)) {
    if (!what.empty()) break;
    if (SameFile(aimed, FindFile(env, file.path))) what = file.what;
  }
  if (what.empty()) return Status::OK();
  return Status::Refused("the report file " + target + " is " + what + " (" +
                         path +
                         "); the report never writes over a file of "
                         "the board: name another file");
}

namespace {

constexpr std::string_view kMemberWord = "member";

// ReportState's word, without a string of its own.
std::string_view StateWord(int32_t expiry) {
  if (expiry == board::kDayUnset) return "new";
  if (IsWithoutDate(expiry)) return "no date";
  if (expiry == board::kDayExpired) return "expired";
  if (expiry == board::kDayPermanent) return "permanent";
  return kMemberWord;
}

}  // namespace

std::string ReportState(int32_t expiry) {
  return std::string(StateWord(expiry));
}

namespace {

// What a row is made of: one caller, as the report reads it.
struct RowFacts {
  int64_t recordNumber;
  const UserRecord& record;
  int32_t expiry;
  int32_t today;
  const std::vector<ReminderStage>& stages;
  int32_t graceEnd;
  std::string_view state;  // ReportState
  bool dated;              // a member with a date
};

// The report's columns, each once: its name (the CSV header, the JSON key)
// and its value, given straight to the row being written. Every format
// takes them from here, in this order.
struct ReportColumn {
  const char* name;
  void (*value)(const RowFacts& row, DataFields* fields);
};

const ReportColumn kReportColumns[] = {
    {"user_number",
     [](const RowFacts& r, DataFields* f) { f->Number(r.recordNumber - 1); }},
    {"name", [](const RowFacts& r,
                DataFields* f) { f->Name(board::RecordNameView(r.record)); }},
    {"state", [](const RowFacts& r, DataFields* f) { f->Text(r.state); }},
    {"expiration",
     [](const RowFacts& r, DataFields* f) {
       r.dated ? f->Date(r.expiry) : f->None();
     }},
    // Widened: a stored value far below today must not wrap around.
    {"days_left",
     [](const RowFacts& r, DataFields* f) {
       r.dated ? f->Number(int64_t{r.expiry} - r.today) : f->None();
     }},
    {"security_level",
     [](const RowFacts& r, DataFields* f) {
       f->Number(r.record.securityLevel());
     }},
    {"subscriber",
     [](const RowFacts& r, DataFields* f) {
       f->Flag(r.record.HasAttribute(board::kAttrSubscriber));
     }},
    {"reminders_sent",
     [](const RowFacts& r, DataFields* f) {
       f->BeginNumbers();
       for (const ReminderStage& stage : r.stages) {
         if (board::TestFlag(r.record, stage.flag) == 1) {
           f->ListNumber(stage.days);
         }
       }
       f->EndNumbers();
     }},
    {"grace",
     [](const RowFacts& r, DataFields* f) { f->Flag(r.graceEnd != 0); }},
};

void WriteReportRow(int64_t record_number, const UserRecord& record,
                    int32_t expiry, int32_t today,
                    const std::vector<ReminderStage>& stages, int32_t grace_end,
                    DataFields* fields) {
  const std::string_view state = StateWord(expiry);
  const RowFacts row{record_number, record,    expiry, today,
                     stages,        grace_end, state,  state == kMemberWord};
  for (const ReportColumn& column : kReportColumns) column.value(row, fields);
}

}  // namespace

const std::vector<std::string>& ReportFieldNames() {
  static const std::vector<std::string> names = [] {
    std::vector<std::string> list;
    for (const ReportColumn& column : kReportColumns) {
      list.push_back(column.name);
    }
    return list;
  }();
  return names;
}

std::vector<DataValue> ReportRow(int64_t record_number,
                                 const UserRecord& record, int32_t expiry,
                                 int32_t today,
                                 const std::vector<ReminderStage>& stages,
                                 int32_t grace_end) {
  DataValueRow row;
  row.values.reserve(std::size(kReportColumns));
  WriteReportRow(record_number, record, expiry, today, stages, grace_end, &row);
  return std::move(row.values);
}

Status OpenDataTarget(platform::Env* env, platform::Console* console,
                      const std::string& target, DataFormat format,
                      std::vector<ReminderStage> stages,
                      std::unique_ptr<ReportTarget>* result) {
  std::unique_ptr<platform::WritableFile> file;
  if (target != kScreenTarget)
    RETURN_IF_ERROR(OpenTargetFile(env, target, &file));
  result->reset(
      new DataTarget(std::move(file), console, format, std::move(stages)));
  return Status::OK();
}

bool IsPrinterDevice(const std::string& target) {
  return target == "LPT1:" || target == "LPT2:" || target == "LPT3:" ||
         target == "PRN";
}

Status OpenReportTarget(platform::Env* env, platform::Console* console,
                        const std::string& target,
                        std::unique_ptr<ReportTarget>* result) {
  if (target == kScreenTarget) {
    result->reset(new ScreenTarget(console));
    return Status::OK();
  }
  std::unique_ptr<platform::WritableFile> file;
  RETURN_IF_ERROR(OpenTargetFile(env, target, &file));
  result->reset(new StreamTarget(std::move(file)));
  return Status::OK();
}

}  // namespace maint
