// SPDX-License-Identifier: MIT
// The ledger "KESTRAVA.LDG": with LEDGER YES in the control file, every
// change of a membership leaves one CSV line there, beside the log. The
// line is written as part of the change that makes it, so it is in the file
// exactly when the change is.
#ifndef MAINT_RECORDS_LEDGER_H_
#define MAINT_RECORDS_LEDGER_H_

#include <cstdint>
#include <string>

#include "maint/config/settings.h"
#include "platform/env.h"
#include "platform/journal.h"
#include "platform/status.h"

namespace maint {

// The first line of a new ledger.
inline constexpr char kLedgerHeader[] =
    "time,event,record,name,level,old_expiration,new_expiration,"
    "credit_added,note";

// A --note is kept in the ledger only, and at most this many characters.
inline constexpr size_t kMaxNoteCharacters = 200;

// One change of a membership.
struct LedgerEntry {
  // "granted", "extended", "reminded N" (the stage N days before the
  // date), "grace" or "expired".
  std::string event;
  int64_t recordNumber = 0;
  std::string name;   // RecordName, CP437 as stored
  std::string level;  // the paid level, "1" to "5"; empty when not known
  int32_t oldExpiry = 0;
  int32_t newExpiry = 0;
  bool hasCredit = false;  // the credit field is empty without it
  int64_t creditAdded = 0;
  std::string note;  // UTF-8
};

// "YYYY-MM-DD" for a date, "never" for the permanent membership, "none"
// for no date (no date given yet, expired, or a value past every date).
std::string LedgerDate(int32_t expiry);

// The time as ISO 8601 writes local time with its offset from UTC:
// 2026-12-21T06:04:15+01:00.
std::string LedgerTime(const platform::LocalTime& t);

// The entry's line, ended by CR LF.
std::string LedgerLine(const platform::LocalTime& t, const LedgerEntry& e);

// The paid level whose UPGUSERSEC is `security_level`; empty when no level
// or more than one has it.
std::string LevelOfSecurity(const Settings& settings, int security_level);

// A --note as typed, refused with what is wrong with it (not UTF-8, a
// control code, longer than kMaxNoteCharacters).
platform::Status CheckNote(const std::string& note);

// logDirectory + "KESTRAVA.LDG".
std::string LedgerPath(const Settings& settings);

class Ledger {
 public:
  explicit Ledger(const Settings& settings)
      : on_(settings.ledger), path_(LedgerPath(settings)) {}

  bool on() const { return on_; }
  const std::string& path() const { return path_; }

  // Appends the entry's line to `change`, the change in progress, whose
  // writes reach the files together or not at all. A ledger that is not
  // there yet is created empty on `env` first (outside the change), and
  // gets its header line with the first entry. Nothing is done when the
  // ledger is off.
  platform::Status Append(platform::Env* env, platform::Journal* change,
                          const LedgerEntry& entry);

 private:
  bool on_;
  std::string path_;
};

}  // namespace maint

#endif  // MAINT_RECORDS_LEDGER_H_
