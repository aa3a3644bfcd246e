// A result carried as a value from the place a failure happens up to the one
// place that prints it and ends the program.
#ifndef PLATFORM_STATUS_H_
#define PLATFORM_STATUS_H_

#include <string>
#include <utility>

namespace platform {

class Status {
 public:
  enum class Code {
    kOk,
    // The program has reached one of its specified endings (the normal end of
    // a command, the usage screen, a bare stop): everything is already shown
    // and logged; exit_status() says how the run ends.
    kEnded,
    // A file operation failed; errno() holds the system's reason.
    kIOError,
    // Any other failure that ends the program with a message.
    kFailure,
    // The board stopped the run (a lock held elsewhere, a damaged file):
    // a message, nothing written, exit status 3.
    kBoardStopped,
    // A signal asked the run to stop; signal_number() says which. Exit
    // status 128 plus its number, as a shell reports a program it ended.
    kInterrupted,
  };

  Status() = default;

  static Status OK() { return Status(); }
  // exit_status: one of the ExitStatus values below. An ending other than
  // 0 carries the one line for stderr, where a cron job's mail shows it
  // while the screen text goes to stdout.
  static Status Ended(int exit_status = 0, std::string line = "") {
    Status s(Code::kEnded, 0, std::move(line));
    s.exit_status_ = exit_status;
    return s;
  }
  // `operation` reads like "cannot open", `path` is the file as the user
  // named it, `error_number` is the errno of the failed call (0 for a short
  // read or write, where the system reports no error).
  static Status IOError(const std::string& operation, const std::string& path,
                        int error_number);
  // The same with `reason` in words in place of the system's text for
  // error_number (a file of a kind that must not be opened, say).
  static Status IOError(const std::string& operation, const std::string& path,
                        int error_number, const std::string& reason);
  static Status Failure(std::string message) {
    return Status(Code::kFailure, 0, std::move(message));
  }

  // What was typed cannot be carried out: a message, nothing written, exit
  // status 2.
  static Status Refused(std::string message) {
    Status s(Code::kFailure, 0, std::move(message));
    s.exit_status_ = 2;
    return s;
  }
  static Status BoardStopped(std::string message) {
    Status s(Code::kBoardStopped, 0, std::move(message));
    s.exit_status_ = 3;
    return s;
  }
  static Status Interrupted(int signal_number, std::string message) {
    Status s(Code::kInterrupted, 0, std::move(message));
    s.signal_number_ = signal_number;
    s.exit_status_ = 128 + signal_number;
    return s;
  }

  bool ok() const { return code_ == Code::kOk; }
  bool ended() const { return code_ == Code::kEnded; }
  bool IsIOError() const { return code_ == Code::kIOError; }
  Code code() const { return code_; }
  int error_number() const { return errno_; }
  int signal_number() const { return signal_number_; }
  // The maintenance program's exit status for this result: 0 for OK, 1 for
  // an unforeseen failure (kIOError, kFailure).
  int exit_status() const { return exit_status_; }
  const std::string& message() const { return message_; }

 private:
  Status(Code code, int error_number, std::string message)
      : code_(code),
        errno_(error_number),
        exit_status_(code == Code::kIOError || code == Code::kFailure ? 1 : 0),
        message_(std::move(message)) {}

  Code code_ = Code::kOk;
  int errno_ = 0;
  int signal_number_ = 0;
  int exit_status_ = 0;
  std::string message_;
};

// The maintenance program's exit statuses.
enum ExitStatus : int {
  kExitDone = 0,          // the command was carried out
  kExitFailure = 1,       // an unforeseen failure, one line on stderr
  kExitUsage = 2,         // what was typed is wrong
  kExitBoardStopped = 3,  // what was typed is right, the board stopped it
};

}  // namespace platform

#define RETURN_IF_ERROR(expr)            \
  do {                                   \
    ::platform::Status _status = (expr); \
    if (!_status.ok()) return _status;   \
  } while (0)

#endif  // PLATFORM_STATUS_H_
