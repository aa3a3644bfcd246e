// SPDX-License-Identifier: MIT
// The sysop's summary of one UPDATE (SUMMARY YES): one more message, from
// and to the sysop, with a line for each caller the sweep wrote to.
#ifndef MAINT_COMMANDS_SWEEP_SUMMARY_H_
#define MAINT_COMMANDS_SWEEP_SUMMARY_H_

#include <cstdint>
#include <string>
#include <vector>

#include "maint/messages/message_template.h"

namespace maint {

// What the sweep sent one caller.
struct SweepNotices {
  std::string name;    // RecordName, as stored
  int32_t expiry = 0;  // the expiration date the notices told of
  bool reminded = false;
  int16_t stageDays = 0;    // the reminder's stage
  bool stageShown = false;  // WARNDAYS is a list: the line names the stage
  bool grace = false;
  bool expired = false;

  bool any() const { return reminded || grace || expired; }
  // The stage as the screen names it: "7 days", "1 day".
  std::string Stage() const;
  // "reminder (7 days)", "grace", "expired", or several joined by ", ".
  std::string Sent() const;
};

class SweepSummary {
 public:
  void Add(const SweepNotices& notices);
  bool empty() const { return callers_.empty(); }
  // No message holds more lines than this; the callers past it are only
  // counted, so a sweep of any size keeps the same little memory.
  static constexpr size_t kMaxKept = 1000;

  // "Memberships 12-21-2026: 3 reminded, 1 in grace, 1 expired".
  std::string Subject(int32_t today) const;
  // The message: the subject, then a line for each caller (name, what was
  // sent, the date), as many as fit into the message with its tear line;
  // the rest are counted in a closing "and N more".
  MessageTemplate Notice(int32_t today) const;

 private:
  std::vector<SweepNotices> callers_;
  int64_t unkept_ = 0;
  int64_t reminded_ = 0;
  int64_t grace_ = 0;
  int64_t expired_ = 0;
};

// The sysop's name as a user record's name field: the length byte and 35
// places, blank-padded; a longer name is cut to 35.
std::string NameFieldOf(const std::string& name);

}  // namespace maint

#endif  // MAINT_COMMANDS_SWEEP_SUMMARY_H_
