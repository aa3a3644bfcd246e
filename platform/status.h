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
    // and logged, and the exit status is 0.
    kEnded,
    // A file operation failed; errno() holds the system's reason.
    kIOError,
    // Any other failure that ends the program with a message.
    kFailure,
  };

  Status() = default;

  static Status OK() { return Status(); }
  static Status Ended() { return Status(Code::kEnded, 0, ""); }
  // `operation` reads like "cannot open", `path` is the file as the user
  // named it, `error_number` is the errno of the failed call (0 for a short
  // read or write, where the system reports no error).
  static Status IOError(const std::string& operation, const std::string& path,
                        int error_number);
  static Status Failure(std::string message) {
    return Status(Code::kFailure, 0, std::move(message));
  }

  bool ok() const { return code_ == Code::kOk; }
  bool ended() const { return code_ == Code::kEnded; }
  bool IsIOError() const { return code_ == Code::kIOError; }
  Code code() const { return code_; }
  int error_number() const { return errno_; }
  const std::string& message() const { return message_; }

 private:
  Status(Code code, int error_number, std::string message)
      : code_(code), errno_(error_number), message_(std::move(message)) {}

  Code code_ = Code::kOk;
  int errno_ = 0;
  std::string message_;
};

}  // namespace platform

#define RETURN_IF_ERROR(expr)            \
  do {                                   \
    ::platform::Status _status = (expr); \
    if (!_status.ok()) return _status;   \
  } while (0)

#endif  // PLATFORM_STATUS_H_
