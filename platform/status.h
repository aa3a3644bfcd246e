// SPDX-License-Identifier: MIT
// A result carried as a value from the place a failure happens up to the one
// place that prints it and ends the program.
#ifndef PLATFORM_STATUS_H_
#define PLATFORM_STATUS_H_

#include <memory>
#include <string>
#include <utility>

namespace platform {

class [[nodiscard]] Status {
 public:
  // The kinds of result. How each ends a program (its exit status) is the
  // program's own policy, decided in its main.
  enum class Code {
    kOk,
    // A file operation failed; errno() holds the system's reason.
    kIOError,
    // Any other failure that ends the program with a message.
    kFailure,
    // What was typed cannot be carried out: a message, nothing written.
    kRefused,
    // The board stopped the run (a lock held elsewhere, a damaged file):
    // a message, nothing written.
    kBoardStopped,
    // A signal asked the run to stop; signal_number() says which.
    kInterrupted,
    // A write to a stream that is not a file of the board (a caller's
    // line, standard output) failed, hung up or took nothing for too long.
    kOutputFailed,
  };

  Status() = default;
  Status(const Status& other)
      : code_(other.code_),
        ended_(other.ended_),
        usage_(other.usage_),
        errno_(other.errno_),
        signal_number_(other.signal_number_),
        text_(other.text_ ? std::make_unique<Text>(*other.text_) : nullptr) {}
  Status& operator=(const Status& other) {
    if (this != &other) *this = Status(other);
    return *this;
  }
  Status(Status&&) noexcept = default;
  Status& operator=(Status&&) noexcept = default;

  static Status OK() { return Status(); }
  // The program has reached one of its own endings (the normal end of a
  // command, the usage screen, a bare stop): everything is already shown
  // and logged. `kind` says which ending (kOk for the normal end); an
  // ending other than kOk carries the one line for stderr, where a cron
  // job's mail shows it while the screen text goes to stdout.
  static Status Ended(Code kind = Code::kOk, std::string line = "") {
    Status s(kind, 0, std::move(line));
    s.ended_ = true;
    return s;
  }
  // What was typed is wrong (kRefused) or the board stopped it
  // (kBoardStopped), answered with the program's usage screen: the program
  // shows it with `message` where the result reaches it, and then ends as
  // an Ended(kind) does. `line`, when given, is the one line for stderr in
  // place of the message.
  static Status Usage(std::string message, Code kind, std::string line = "") {
    Status s(kind, 0, std::move(message));
    s.usage_ = true;
    if (!line.empty()) s.MutableText()->line = std::move(line);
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
  static Status Refused(std::string message) {
    return Status(Code::kRefused, 0, std::move(message));
  }
  static Status BoardStopped(std::string message) {
    return Status(Code::kBoardStopped, 0, std::move(message));
  }
  static Status OutputFailed(std::string message) {
    return Status(Code::kOutputFailed, 0, std::move(message));
  }
  static Status Interrupted(int signal_number, std::string message) {
    Status s(Code::kInterrupted, 0, std::move(message));
    s.signal_number_ = signal_number;
    return s;
  }

  // An ending, and a usage ending, is not OK, so that RETURN_IF_ERROR
  // carries it up as well.
  bool ok() const { return code_ == Code::kOk && !ended_ && !usage_; }
  bool ended() const { return ended_; }
  bool usage() const { return usage_; }
  // A usage ending's line for stderr; empty for the message's own.
  const std::string& line() const { return text_ ? text_->line : kNoText; }
  bool IsIOError() const { return code_ == Code::kIOError; }
  // The kind; for an ending, the kind of ending.
  Code code() const { return code_; }
  int error_number() const { return errno_; }
  int signal_number() const { return signal_number_; }
  const std::string& message() const {
    return text_ ? text_->message : kNoText;
  }
  // The file of an IOError (kept by AsBoardStopped), as the user named it.
  const std::string& path() const { return text_ ? text_->path : kNoText; }
  // The same failure (its message, errno and file) as the board stopping
  // the run.
  Status AsBoardStopped() const {
    Status s = *this;
    s.code_ = Code::kBoardStopped;
    return s;
  }
  // The same result told in other words.
  Status WithMessage(std::string message) const {
    Status s = *this;
    s.MutableText()->message = std::move(message);
    return s;
  }
  // Drops a result on purpose, where it has nowhere to go: a close in a
  // destructor, or a clean-up after the failure that is reported.
  void IgnoreError() const {}

 private:
  Status(Code code, int error_number, std::string message)
      : code_(code), errno_(error_number) {
    if (!message.empty()) MutableText()->message = std::move(message);
  }
  Status(Code code, int error_number, std::string message, std::string path)
      : Status(code, error_number, std::move(message)) {
    if (!path.empty()) MutableText()->path = std::move(path);
  }

  // The texts of a result, kept apart so that the OK results a run passes
  // by the million are a few words each, made and dropped without a string.
  struct Text {
    std::string message;
    std::string line;
    std::string path;
  };
  Text* MutableText() {
    if (!text_) text_ = std::make_unique<Text>();
    return text_.get();
  }
  static inline const std::string kNoText;

  Code code_ = Code::kOk;
  bool ended_ = false;
  bool usage_ = false;
  int errno_ = 0;
  int signal_number_ = 0;
  std::unique_ptr<Text> text_;
};

}  // namespace platform

#define RETURN_IF_ERROR(expr)            \
  do {                                   \
    ::platform::Status _status = (expr); \
    if (!_status.ok()) return _status;   \
  } while (0)

#endif  // PLATFORM_STATUS_H_
