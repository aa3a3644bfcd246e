// SPDX-License-Identifier: MIT
// kestshow [--dropfile PATH] USERINDEX CONTROLDIR SCREENNAME: shows a caller on
// line the date their paid membership runs out.
#include <sys/stat.h>
#include <syslog.h>
#include <unistd.h>

#include <clocale>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <string>

#include "board/identity.h"
#include "door/door.h"
#include "door/door_log.h"
#include "door/door_options.h"
#include "door/exit_status.h"
#include "door/hang_up.h"
#include "door/line_writer.h"
#include "platform/env.h"

namespace {

constexpr char kUsage[] =
    "Usage: kestshow USERINDEX CONTROLDIR SCREENNAME\n"
    "       kestshow [--dropfile PATH] [--node N] USERINDEX|- CONTROLDIR "
    "SCREENNAME\n"
    "       kestshow --help | --version\n"
    "\n"
    "A door: shows the caller on line the date their paid membership runs\n"
    "out. Sends SCREENNAME.ANS (to a caller with ANSI on) or SCREENNAME.ASC,\n"
    "with the first [expdat], [daysleft] and [name] of each line replaced by\n"
    "the date, the days left and the caller's name, to the caller's line and\n"
    "the local screen.\n"
    "\n"
    "  USERINDEX   the caller's position in USERS.BBS, counted from 0; - for\n"
    "              the record that DOOR32.SYS, DOOR.SYS or CHAIN.TXT names\n"
    "  CONTROLDIR  the directory that holds KESTRAVA.CTL\n"
    "  SCREENNAME  the display file without its extension\n"
    "  --dropfile PATH  the drop file to read (default: the newest of\n"
    "              dorinfo1.def, DOOR32.SYS, DOOR.SYS and CHAIN.TXT in the\n"
    "              current directory, those of one call in that order; for\n"
    "              -, dorinfo1.def last)\n"
    "  --node N    the node, whose DORINFON.DEF serves as dorinfo1.def\n"
    "              (default: SBBSNNUM, TASK, or the node DOOR32.SYS or\n"
    "              DOOR.SYS names)\n"
    "\n"
    "Run it in the node directory that holds the drop file, which names the\n"
    "caller's port (COM1, COM2...), the serial or socket handle, or the\n"
    "door's standard output (DOOR32.SYS comm type 0 or handle -1, DOOR.SYS\n"
    "COM0:). The environment sets the FOSSIL stand-in up:\n"
    "  FOSSIL_COMn     the line of COMn: a path, or fd:N for a descriptor\n"
    "                  the board passed; ,telnet after either doubles 0xFF\n"
    "  FOSSIL_LOCAL    the local screen: a path, fd:N or none\n"
    "                  (default: the controlling terminal)\n"
    "  FOSSIL_TIMEOUT  seconds a write to the line may take nothing before\n"
    "                  the door gives up (default 60, 0 for no limit)\n"
    "  FOSSIL_CHARSET  utf8 sends the caller UTF-8 (default: CP437 bytes)\n"
    "  FOSSIL_TELNET   yes doubles 0xFF on the line, no never (default: on\n"
    "                  a telnet socket, unless SBBSNODE says Synchronet\n"
    "                  escapes it)\n"
    "\n"
    "Exit status: 0 the screen was sent; 2 file not found; 3 path not found;\n"
    "4 too many open files; 5 access denied; 6 no such descriptor; 100 a\n"
    "short read, a drop file without a line the door reads or with\n"
    "something else than a number in it, or a user index that is not a\n"
    "number; 101 the line hung up or stalled, or standard output failed.\n"
    "A report goes to standard output, to standard error when that is the\n"
    "caller's line, and to KESTSHOW.LOG beside the drop file when both are.\n"
    "\n"
    "See kestshow(1).\n";

// True when descriptor fd is the null device, which throws away unread
// whatever it is written and never fails a write.
bool IsNullDevice(int fd) {
  struct stat st;
  struct stat null_device;
  return fstat(fd, &st) == 0 && S_ISCHR(st.st_mode) &&
         stat("/dev/null", &null_device) == 0 && S_ISCHR(null_device.st_mode) &&
         st.st_rdev == null_device.st_rdev;
}

// Standard output, which receives the display characters' codes when it is
// neither a terminal nor the caller's line or the local screen (nor the
// null device, where nobody could read them: a board that throws them away
// does not have them worked out, a code per byte of the screen). The codes
// are gathered into blocks of a few kilobytes, since a write per character
// would cost more than sending the screen; what is left goes out at the end
// and before an error report. A failed write ends the door like a failed
// file operation.
class StandardOutput : public door::CodeOutput {
 public:
  StandardOutput(platform::Env* env, const door::DoorOptions& options)
      : env_(env), options_(options), timeout_seconds_(options.fossilTimeout) {
    writer_.Attach(STDOUT_FILENO, false);
  }

  void CallerLineIs(const door::CallerLine& line) override {
    caller_line_ = line;
  }

  bool Wanted(const door::Fossil& fossil) override {
    line_known_ = true;
    stdout_is_line_ = fossil.IsLine(STDOUT_FILENO);
    stderr_is_line_ = fossil.IsLine(STDERR_FILENO);
    return isatty(STDOUT_FILENO) != 1 &&
           !fossil.SharesFileWith(STDOUT_FILENO) &&
           !IsNullDevice(STDOUT_FILENO);
  }

  platform::Status Append(std::string_view data) override {
    wrote_ = wrote_ || !data.empty();
    // A block's worth with nothing before it is written as it is.
    if (pending_.empty() && data.size() >= kBlockSize) return Write(data);
    pending_.append(data);
    if (pending_.size() < kBlockSize) return platform::Status::OK();
    return Flush();
  }

  platform::Status Flush() override {
    if (pending_.empty()) return platform::Status::OK();
    const platform::Status written = Write(pending_);
    pending_.clear();
    return written;
  }

  // The error report is the sysop's, never the caller's: on standard
  // output, on a line of its own even after a run of codes; on standard
  // error when standard output is the caller's line (a board that runs
  // doors on stdio); and when that is the caller's line too (a board that
  // runs doors on a pseudo-terminal), in the log beside the drop file, or
  // the system log when that cannot be written, while the caller is told
  // in one plain line, unless the line itself failed. Before the line is
  // open, the line the drop file names and any the environment names
  // count.
  void Report(const platform::Status& status) {
    const bool stdout_is_line =
        line_known_
            ? stdout_is_line_
            : door::IsConfiguredLine(options_, caller_line_, STDOUT_FILENO);
    const std::string report = door::ReportLine(status);
    if (!stdout_is_line) {
      Say(&writer_, (wrote_ ? "\n" : "") + report + "\n");
      return;
    }
    const bool stderr_is_line =
        line_known_
            ? stderr_is_line_
            : door::IsConfiguredLine(options_, caller_line_, STDERR_FILENO);
    door::LineWriter standard_error;
    standard_error.Attach(STDERR_FILENO, false);
    if (!stderr_is_line) {
      Say(&standard_error, report + "\n");
      return;
    }
    if (!door::WriteDoorLog(env_, caller_line_.dropFilePath, report).ok()) {
      openlog("kestshow", LOG_PID, LOG_USER);
      syslog(LOG_ERR, "%s", report.c_str());
      closelog();
    }
    if (status.code() != platform::Status::Code::kOutputFailed &&
        !door::HangUpSignalled()) {
      Say(&standard_error, door::kNotAvailableLine);
    }
  }

 private:
  static constexpr size_t kBlockSize = 4096;
  static constexpr char kName[] = "standard output";

  platform::Status Write(std::string_view data) {
    // A hang-up is the line's; standard output is written on.
    const door::WriteOutcome outcome =
        writer_.WriteAll(data.data(), data.size(), timeout_seconds_, true);
    switch (outcome) {
      case door::WriteOutcome::kDone:
        return platform::Status::OK();
      case door::WriteOutcome::kHungUp:
        return door::WriteFault(kName, door::kHangUpReason);
      case door::WriteOutcome::kNoProgress:
        return door::WriteFault(kName,
                                door::NoProgressReason(timeout_seconds_));
      case door::WriteOutcome::kFailed:
        break;
    }
    return door::WriteFault(kName, writer_.error_number());
  }

  // Said even after a hang-up, to a board that still reads; never waited
  // for without end.
  void Say(door::LineWriter* writer, const std::string& report) {
    writer->WriteAll(
        report.data(), report.size(),
        timeout_seconds_ > 0 ? timeout_seconds_ : door::kDefaultFossilTimeout,
        true);
  }

  platform::Env* const env_;
  const door::DoorOptions& options_;
  int timeout_seconds_;
  door::CallerLine caller_line_;
  bool line_known_ = false;
  bool stdout_is_line_ = false;
  bool stderr_is_line_ = false;
  door::LineWriter writer_;
  std::string pending_;
  bool wrote_ = false;
};

void Print(const std::string& text) {
  door::LineWriter out;
  out.Attach(STDOUT_FILENO, false);
  out.WriteAll(text.data(), text.size(), door::kDefaultFossilTimeout);
}

}  // namespace

int main(int argc, char** argv) {
  // Asked before anything else: no file is read, nothing is sent.
  if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 ||
                    std::strcmp(argv[1], "-h") == 0)) {
    Print(kUsage);
    return 0;
  }
  // No parameters at all is a sysop trying the door at a shell, not a
  // board starting it (a board always passes them): the usage, and the
  // status a missing file gives.
  if (argc == 1) {
    door::LineWriter err;
    err.Attach(STDERR_FILENO, false);
    err.WriteAll(kUsage, sizeof kUsage - 1, door::kDefaultFossilTimeout);
    return 2;
  }
  if (argc == 2 && (std::strcmp(argv[1], "--version") == 0 ||
                    std::strcmp(argv[1], "-V") == 0)) {
    Print(std::string("kestshow ") + board::kProgramTitle + " by " +
          board::kAuthorCredit + "\n");
    return 0;
  }

  std::setlocale(LC_CTYPE, "");
  // A line or pipe that goes away, or a capture file at the file size
  // limit, must end the door with its error report, not kill it; and the
  // sysop's terminal is written even when the board runs the door in the
  // background. A hang-up ends the door with its report.
  std::signal(SIGPIPE, SIG_IGN);
  std::signal(SIGXFSZ, SIG_IGN);
  std::signal(SIGTTOU, SIG_IGN);
  door::WatchForHangUp();

  const door::DoorOptions options = door::ReadDoorOptions(
      [](const char* name) -> const char* { return std::getenv(name); });
  platform::Env* const env = platform::DefaultEnv();
  StandardOutput codes(env, options);
  const door::FossilOpener open_fossil =
      [&options](const door::CallerLine& line,
                 std::unique_ptr<door::Fossil>* fossil) {
        return door::OpenPosixFossil(line, options, fossil);
      };
  door::DoorParameters parameters = door::ParseDoorParameters(argc, argv);
  // The command line's node wins over the environment's.
  if (parameters.node == 0) parameters.node = options.node;
  platform::Status status = door::RunDoor(env, parameters, open_fossil, &codes);
  platform::Status flushed = codes.Flush();
  if (status.ok()) status = flushed;
  if (status.ok()) return 0;
  codes.Report(status);
  return door::ExitStatusOf(status);
}
