// SPDX-License-Identifier: MIT
// kestrava --history [FIRST LAST]: the ledger read back, for one caller or
// for everybody: a table on a terminal, the ledger's own CSV lines
// otherwise.
#ifndef MAINT_RECORDS_HISTORY_H_
#define MAINT_RECORDS_HISTORY_H_

#include <string>
#include <vector>

#include "platform/console.h"
#include "platform/env.h"
#include "platform/status.h"

namespace maint {

// `name` is the caller's name in upper case, first and last name with one
// blank between; empty for every line. Reads the control file for where
// the ledger is, and writes nothing. OK when the lines were shown; the
// failure to report otherwise.
platform::Status ShowHistory(platform::Env* env, platform::Console* console,
                             const std::string& name);

// The lines of a table of UTF-8 cells: each column as wide as its widest
// cell, two blanks between columns, the last column not padded. Control
// codes show as "?", and so does every letter beyond ASCII unless `utf8`.
std::string FormatTable(const std::vector<std::vector<std::string>>& rows,
                        bool utf8);

}  // namespace maint

#endif  // MAINT_RECORDS_HISTORY_H_
