#include "maint/commands/report_target.h"

#include <cerrno>
#include <string_view>
#include <utility>

#include "board/calendar.h"
#include "platform/first_failure.h"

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
    const NameSpan name =
        AppendReportLine(record_number, record, expiry, today, "\n", &line_,
                         grace_end);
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

// A file or the printer: the stored bytes, lines ended by CR LF, gathered
// into large writes so that a long report costs few system calls.
class StreamTarget : public ReportTarget {
 public:
  explicit StreamTarget(std::unique_ptr<platform::WritableFile> file)
      : file_(std::move(file)) {
    pending_.reserve(kFlushSize + 512);
  }
  ~StreamTarget() override {
    if (file_) file_->Close().IgnoreError();  // Finish reports a close
  }

  Status WriteRecordLine(int64_t record_number, const UserRecord& record,
                         int32_t expiry, int32_t today,
                         int32_t grace_end) override {
    AppendReportLine(record_number, record, expiry, today, "\r\n", &pending_,
                     grace_end);
    if (pending_.size() >= kFlushSize) return Flush();
    return Status::OK();
  }

  Status Close() override {
    Status s = platform::FirstFailure({Flush(), file_->Close()});
    file_.reset();
    return s;
  }

 private:
  static constexpr size_t kFlushSize = 64 * 1024;

  Status Flush() {
    if (pending_.empty()) return Status::OK();
    Status s = file_->Append(pending_);
    pending_.clear();  // keeps its capacity for the next lines
    return s;
  }

  std::unique_ptr<platform::WritableFile> file_;
  std::string pending_;
};

// Rows for a script, gathered into large writes: to a file or the printer,
// or, with no file, to standard output as they stand.
class DataTarget : public ReportTarget {
 public:
  DataTarget(std::unique_ptr<platform::WritableFile> file,
             platform::Console* console, DataFormat format,
             std::vector<ReminderStage> stages)
      : file_(std::move(file)),
        console_(console),
        writer_(format, ReportFieldNames()),
        stages_(std::move(stages)) {
    writer_.Begin(&pending_);
  }
  ~DataTarget() override {
    if (file_) file_->Close().IgnoreError();  // Finish reports a close
  }

  Status WriteRecordLine(int64_t record_number, const UserRecord& record,
                         int32_t expiry, int32_t today,
                         int32_t grace_end) override {
    writer_.Row(
        ReportRow(record_number, record, expiry, today, stages_, grace_end),
        &pending_);
    if (pending_.size() >= kFlushSize) return Flush();
    return Status::OK();
  }

  Status Close() override {
    writer_.End(&pending_);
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

 private:
  static constexpr size_t kFlushSize = 64 * 1024;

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
  DataWriter writer_;
  std::vector<ReminderStage> stages_;
  std::string pending_;
};

Status OpenTargetFile(platform::Env* env, const std::string& target,
                      std::unique_ptr<platform::WritableFile>* file) {
  if (IsPrinterDevice(target)) return env->OpenPrinter(target, file);
  return env->CreateWritable(target, file);
}

}  // namespace

const std::vector<std::string>& ReportFieldNames() {
  static const std::vector<std::string> names = {
      "user_number",    "name",       "state",
      "expiration",     "days_left",  "security_level",
      "subscriber",     "reminders_sent", "grace"};
  return names;
}

std::string ReportState(int32_t expiry) {
  if (expiry == board::kDayUnset) return "new";
  if (IsWithoutDate(expiry)) return "no date";
  if (expiry == board::kDayExpired) return "expired";
  if (expiry == board::kDayPermanent) return "permanent";
  return "member";
}

std::vector<DataValue> ReportRow(int64_t record_number,
                                 const UserRecord& record, int32_t expiry,
                                 int32_t today,
                                 const std::vector<ReminderStage>& stages,
                                 int32_t grace_end) {
  const std::string state = ReportState(expiry);
  const bool dated = state == "member";
  std::vector<int64_t> sent;
  for (const ReminderStage& stage : stages) {
    if (board::TestFlag(record, stage.flag) == 1) sent.push_back(stage.days);
  }
  return {DataValue::Number(record_number - 1),
          DataValue::Text(NameUtf8(board::RecordName(record))),
          DataValue::Text(state),
          dated ? DataValue::Text(IsoDate(expiry)) : DataValue::None(),
          // Widened: a stored value far below today must not wrap around.
          dated ? DataValue::Number(int64_t{expiry} - today) : DataValue::None(),
          DataValue::Number(record.securityLevel()),
          DataValue::Flag(record.HasAttribute(board::kAttrSubscriber)),
          DataValue::Numbers(std::move(sent)),
          DataValue::Flag(grace_end != 0)};
}

Status OpenDataTarget(platform::Env* env, platform::Console* console,
                      const std::string& target, DataFormat format,
                      std::vector<ReminderStage> stages,
                      std::unique_ptr<ReportTarget>* result) {
  std::unique_ptr<platform::WritableFile> file;
  if (target != kScreenTarget) RETURN_IF_ERROR(OpenTargetFile(env, target, &file));
  result->reset(new DataTarget(std::move(file), console, format,
                               std::move(stages)));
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
