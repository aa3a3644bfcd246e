// SPDX-License-Identifier: MIT
// `kestrava --check`: reads everything a command would read and reports,
// under four headings, what is wrong with the board's set-up, writing
// nothing at all (not even a log line).
#ifndef MAINT_CHECK_BOARD_CHECK_H_
#define MAINT_CHECK_BOARD_CHECK_H_

#include <string>
#include <vector>

#include "maint/config/settings.h"
#include "platform/console.h"
#include "platform/env.h"
#include "platform/status.h"

namespace maint {

inline constexpr char kCheckOption[] = "--check";

// Writes the report to `console`. OK when it found no problem; an ending of
// the board stopping the run (kBoardStopped) when it found at least one,
// which the report lists.
// With `json`, the report is one JSON object (CheckReport says what it
// holds).
platform::Status CheckBoard(platform::Env* env, platform::Console* console,
                            bool json = false);

// The known key nearest to the first word of `item` (a control-file item
// that names no key), with the item's level digit where the key takes one;
// empty when none is close.
std::string NearestControlKey(const std::string& item);

// One thing --check finds in the control file: an item that sets nothing
// or names no level or flag, a value read differently than written, a key
// given twice, RENEWFLAG not given.
struct ControlFileProblem {
  enum Kind { kItem, kValue, kOther };
  Kind kind;
  std::string text;  // "line 3: WARNDAYS: ..." for the items and values
};

// Reads the control file into `settings` exactly as ReadControlFile does,
// and lists its problems in the order of the file, the others last. Every
// run reports them, as --check does.
platform::Status ReadControlFileProblems(
    platform::Env* env, Settings* settings,
    std::vector<ControlFileProblem>* problems);

// "root:root, mode 0644": whose a file is, for the line that says why an
// account cannot write it.
std::string OwnerAndMode(platform::Env* env, const platform::FileFacts& facts);

}  // namespace maint

#endif  // MAINT_CHECK_BOARD_CHECK_H_
