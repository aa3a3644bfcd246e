// SPDX-License-Identifier: MIT
#include "maint/commands/sweep_summary.h"

#include <algorithm>

#include "board/calendar.h"
#include "board/user_record.h"

namespace maint {

namespace {

// Gathers what a sweep sent each caller and turns it into one message with a fixed-width table as
// its body. Add takes the entries and keeps the totals; Subject reads the totals alone, while
// Notice also formats the kept entries, so the subject still covers callers past kMaxKept. Notice
// measures the body against NoticeBodyRoom before PackNoticeText puts it into the template.
constexpr size_t kNameColumnWidth = 36;
constexpr size_t kSentColumnWidth = 24;

std::string Padded(std::string text, size_t width) {
  // A column always ends with at least one blank.
  text.resize(std::max(width, text.size() + 1), ' ');
  return text;
}

std::string DateText(int32_t day) {
  if (day >= board::kDayPermanent) return "no expiration date";
  return board::DayNumberToDate(day);
}

}  // namespace

std::string SweepNotices::Stage() const {
  return std::to_string(stageDays) + (stageDays == 1 ? " day" : " days");
}

std::string SweepNotices::Sent() const {
  std::string sent;
  auto add = [&sent](const std::string& what) {
    sent += (sent.empty() ? "" : ", ") + what;
  };
  if (reminded) {
    add(stageShown ? "reminder (" + Stage() + ")" : std::string("reminder"));
  }
  if (grace) add("grace");
  if (expired) add("expired");
  return sent;
}

void SweepSummary::Add(const SweepNotices& notices) {
  // A caller who was sent nothing gets neither a line nor a count.
  if (!notices.any()) return;
  if (callers_.size() < kMaxKept) {
    callers_.push_back(notices);
  } else {
    ++unkept_;
  }
  // One caller can raise several totals, so they may add up to more than the number of callers.
  reminded_ += notices.reminded ? 1 : 0;
  grace_ += notices.grace ? 1 : 0;
  expired_ += notices.expired ? 1 : 0;
}

std::string SweepSummary::Subject(int32_t today) const {
  return "Memberships " + board::DayNumberToDate(today) + ": " +
         std::to_string(reminded_) + " reminded, " + std::to_string(grace_) +
         " in grace, " + std::to_string(expired_) + " expired";
}

MessageTemplate SweepSummary::Notice(int32_t today) const {
  MessageTemplate notice;
  notice.slots[0] = Subject(today);
  std::vector<std::string> lines;
  for (const SweepNotices& caller : callers_) {
    lines.push_back(Padded(caller.name, kNameColumnWidth) +
                    Padded(caller.Sent(), kSentColumnWidth) +
                    DateText(caller.expiry) + "\r\n");
  }
  // The lines that do not fit before the tear line are counted instead.
  const size_t room = NoticeBodyRoom();
  const int64_t total = static_cast<int64_t>(lines.size()) + unkept_;
  std::string body;
  size_t shown = 0;
  for (; shown < lines.size(); ++shown) {
    // With 5 callers in all and 2 shown, taking the next line leaves 5 - 2 - 1 = 2.
    const int64_t left = total - static_cast<int64_t>(shown) - 1;
    const std::string more =
        left == 0 ? "" : "and " + std::to_string(left) + " more\r\n";
    // A line is taken only if the closing count needed after it fits too.
    if (body.size() + lines[shown].size() + more.size() > room) break;
    body += lines[shown];
  }
  if (static_cast<int64_t>(shown) < total) {
    body += "and " + std::to_string(total - static_cast<int64_t>(shown)) +
            " more\r\n";
  }
  PackNoticeText(body, &notice);
  return notice;
}

std::string NameFieldOf(const std::string& name) {
  const std::string kept = name.substr(0, board::kNameChars);
  std::string field(1, static_cast<char>(kept.size()));
  field += kept;
  // The length byte was set before this padding, so the blanks do not count as part of the name.
  field.resize(board::kNameFieldSize, ' ');
  return field;
}

}  // namespace maint
