#include "maint/commands/report_target.h"

#include <cerrno>
#include <string_view>

#include "platform/first_failure.h"

namespace maint {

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
    if (file_) file_->Close();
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

}  // namespace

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
  if (IsPrinterDevice(target)) {
    RETURN_IF_ERROR(env->OpenPrinter(target, &file));
  } else {
    RETURN_IF_ERROR(env->CreateWritable(target, &file));
  }
  result->reset(new StreamTarget(std::move(file)));
  return Status::OK();
}

}  // namespace maint
