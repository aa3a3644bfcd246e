// SPDX-License-Identifier: MIT
// The maintenance program's exit policy: how each kind of result ends the
// run. Nothing below the program decides an exit status.
#ifndef MAINT_EXIT_STATUS_H_
#define MAINT_EXIT_STATUS_H_

#include "platform/status.h"

namespace maint {

enum ExitStatus : int {
  kExitDone = 0,          // the command was carried out
  kExitFailure = 1,       // an unforeseen failure, one line on stderr
  kExitUsage = 2,         // what was typed is wrong
  kExitBoardStopped = 3,  // what was typed is right, the board stopped it
};

// A signal's ending is 128 plus its number, as a shell reports a program it
// ended.
inline int ExitStatusOf(const platform::Status& s) {
  using Code = platform::Status::Code;
  switch (s.code()) {
    case Code::kOk:
      return kExitDone;
    case Code::kRefused:
      return kExitUsage;
    case Code::kBoardStopped:
      return kExitBoardStopped;
    case Code::kInterrupted:
      return 128 + s.signal_number();
    case Code::kIOError:
    case Code::kFailure:
    case Code::kOutputFailed:
      break;
  }
  return kExitFailure;
}

}  // namespace maint

#endif  // MAINT_EXIT_STATUS_H_
