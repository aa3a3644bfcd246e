// How a command hands its end back to the dispatcher: a status (done, a
// failure, or an end of its own), or a refusal that the dispatcher shows
// with the usage screen.
#ifndef MAINT_COMMANDS_COMMAND_OUTCOME_H_
#define MAINT_COMMANDS_COMMAND_OUTCOME_H_

#include <string>
#include <utility>

#include "platform/status.h"

namespace maint {

class [[nodiscard]] CommandOutcome {
 public:
  // Implicit, so that a command can return a Status (and RETURN_IF_ERROR
  // works inside one).
  CommandOutcome(platform::Status status)  // NOLINT
      : status_(std::move(status)) {}

  // The message goes to the screen with the usage screen and to the log
  // after "Program aborted: "; the run ends as `kind` does. `line` is
  // the stderr line when it says more than the message.
  static CommandOutcome Usage(std::string message,
                              platform::Status::Code kind,
                              std::string line = "") {
    CommandOutcome outcome(platform::Status::OK());
    outcome.usage_ = true;
    outcome.message_ = std::move(message);
    outcome.kind_ = kind;
    outcome.line_ = std::move(line);
    return outcome;
  }

  bool usage() const { return usage_; }
  const std::string& message() const { return message_; }
  const std::string& line() const { return line_; }
  platform::Status::Code kind() const { return kind_; }
  const platform::Status& status() const { return status_; }

 private:
  platform::Status status_;
  bool usage_ = false;
  std::string message_;
  std::string line_;
  platform::Status::Code kind_ = platform::Status::Code::kOk;
};

}  // namespace maint

#endif  // MAINT_COMMANDS_COMMAND_OUTCOME_H_
