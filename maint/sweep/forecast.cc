// SPDX-License-Identifier: MIT
#include "maint/sweep/forecast.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <utility>

#include "board/calendar.h"
#include "board/file_names.h"
#include "board/record_file.h"
#include "maint/config/control_file.h"
#include "maint/config/settings.h"
#include "maint/records/board_damage.h"
#include "maint/records/expiry_store.h"
#include "maint/records/user_file.h"
#include "maint/sweep/reminder_ladder.h"
#include "platform/cp437.h"
#include "platform/first_failure.h"

namespace maint {

using board::DayNumberToDate;
using board::RecordName;
using board::RecordNameView;
using platform::Status;

namespace {

constexpr size_t kNightWidth = 12;
constexpr size_t kNameWidth = 36;
constexpr int kLongestBar = 50;
constexpr char kBarBlock = '\xDB';  // the full block of code page 437

// The nights' notices are written out in blocks of about this many bytes:
// a few large writes, none per row.
constexpr size_t kOutputBlock = 64 * 1024;

// The callers that a sweep examines at all: not deleted, with a date, not
// above MAXLEVL; the others never change, whatever the night. Each is
// given to `visit(r, record, expiry)` (which may change the record) in
// record order, in one buffer read over from caller to caller.
template <typename Visit>
Status ForEachSweptCaller(platform::Env* env, const Settings& settings,
                          const std::string& user_path, Visit visit) {
  ExpiryStore store(env, settings.extDateFile, settings.bbsDirectory);
  board::UserRecord record;
  const auto take = [&](int64_t r) -> Status {
    int32_t expiry = 0;
    RETURN_IF_ERROR(store.ReadExpiry(record, &expiry));
    if (record.HasAttribute(board::kAttrDeleted) ||
        expiry == board::kDayUnset ||
        record.securityLevel() > settings.maxLevel) {
      return Status::OK();
    }
    visit(r, &record, expiry);
    return Status::OK();
  };
  if (settings.host == Host::kEleBbs) {
    UserFile users(env, settings);
    Status read = [&]() -> Status {
      RETURN_IF_ERROR(
          users.Open(env, user_path, platform::AccessMode::kReadOnly));
      RETURN_IF_ERROR(store.Open(platform::AccessMode::kReadOnly));
      for (int64_t r = kFirstSweptRecord; r <= users.count(); ++r) {
        RETURN_IF_ERROR(users.Read(r, &record));
        RETURN_IF_ERROR(take(r));
      }
      return Status::OK();
    }();
    return platform::FirstFailure({read, users.Close(), store.Close()});
  }
  // The records read ahead together, a run at a time, as a pass over the
  // user file reads them.
  board::RecordFile users(board::kUserRecordSize,
                          kUserRecordsPerRead * board::kUserRecordSize,
                          kUserRecordsPerRead);
  Status read = [&]() -> Status {
    RETURN_IF_ERROR(
        users.Open(env, user_path, platform::AccessMode::kReadOnly));
    RETURN_IF_ERROR(store.Open(platform::AccessMode::kReadOnly));
    // A partial last record is read with its missing bytes zero.
    Status taken;
    RETURN_IF_ERROR(
        users.Scan(kFirstSweptRecord, [&](int64_t r, std::string_view bytes) {
          record.Assign(bytes.data(), bytes.size());
          taken = take(r);
          return taken.ok();
        }));
    return taken;
  }();
  return platform::FirstFailure({read, users.Close(), store.Close()});
}

// The first night after `night` on which DecideSweep for a date of
// `expiry` can decide otherwise: the night compares with the date only in
// "expiry < night + days" for each reminder stage, "expiry < night" and
// "night <= the last day of grace". INT64_MAX when none is left.
int64_t NextTurningNight(int32_t expiry, int64_t night,
                         const SweepRules& rules) {
  int64_t next = INT64_MAX;
  auto turns_at = [&](int64_t first_night) {
    if (first_night > night) next = std::min(next, first_night);
  };
  turns_at(int64_t{expiry} - rules.warnDays + 1);
  for (const ReminderStage& stage : rules.stages) {
    turns_at(int64_t{expiry} - stage.days + 1);
  }
  turns_at(int64_t{expiry} + 1);
  if (rules.graceDays > 0) {
    turns_at(int64_t{LastDayOfGrace(expiry, rules.graceDays)} + 1);
  }
  return next;
}

// One caller's notices of the nights from `today` to before `end`, each
// night's in the sweep's order, as `notice(night, sends, stage_days)`:
// each night's sweep sees the record as the nights before left it.
template <typename Notice>
void ForecastCallerNights(board::UserRecord* record, int32_t expiry,
                          const SweepRules& rules, int32_t today, int64_t end,
                          bool grace_notice, Notice notice) {
  int64_t night = today;
  while (night < end) {
    // The sweep's decision and the sweep's record changes, in its order.
    const SweepDecision d =
        DecideSweep(*record, expiry, static_cast<int32_t>(night), rules);
    const auto on = static_cast<int32_t>(night);
    if (d.warn) {
      notice(on, ForecastRow::Sends::kReminder, d.stageDays);
      MarkReminded(d, rules, record);
    }
    if (d.beginGrace) {
      if (grace_notice) notice(on, ForecastRow::Sends::kGrace, d.stageDays);
      MarkGrace(rules, record);
    }
    if (d.expire) {
      notice(on, ForecastRow::Sends::kExpired, d.stageDays);
      TakeBackPrivileges(rules, record);
      expiry = board::kDayExpired;
    }
    // A night that changed the caller may change the next one; a night
    // that did not decides the same until the next night on which one
    // of the decision's comparisons with the date turns.
    night = d.warn || d.beginGrace || d.expire
                ? night + 1
                : NextTurningNight(expiry, night, rules);
  }
}

// The notices of every caller, gathered in flat arrays: a caller's name
// is kept once, in one buffer of names, and only for a caller with a
// notice.
struct Notice {
  int32_t night;
  uint32_t nameAt;  // in NightNotices::names
  int64_t recordNumber;
  uint8_t nameLength;
  bool printableName;  // shown as it is, whatever the screen
  ForecastRow::Sends sends;
  int16_t stageDays;

  std::string_view Name(const std::string& names) const {
    return std::string_view(names).substr(nameAt, nameLength);
  }
};

struct NightNotices {
  std::vector<Notice> notices;  // by night, each night's in caller order
  std::string names;
};

Status GatherNotices(platform::Env* env, const Settings& settings,
                     const std::string& user_path, const SweepRules& rules,
                     int32_t today, int nights, bool grace_notice,
                     NightNotices* gathered) {
  const int64_t end = int64_t{today} + nights;
  // Caller by caller first, then put in night order (within a night in
  // caller order), counted night by night.
  std::vector<Notice> by_caller;
  std::vector<size_t> per_night(nights + 1, 0);
  std::string& names = gathered->names;
  RETURN_IF_ERROR(ForEachSweptCaller(
      env, settings, user_path,
      [&](int64_t r, board::UserRecord* record, int32_t expiry) {
        bool named = false;
        Notice n{};
        n.recordNumber = r;
        ForecastCallerNights(
            record, expiry, rules, today, end, grace_notice,
            [&](int32_t night, ForecastRow::Sends sends, int16_t stage_days) {
              if (!named) {
                // The name before the record changes (none of its
                // changes touches the name).
                const std::string_view name = RecordNameView(*record);
                n.nameAt = static_cast<uint32_t>(names.size());
                n.nameLength = static_cast<uint8_t>(name.size());
                n.printableName = platform::IsPrintableAscii(name);
                names.append(name);
                named = true;
              }
              n.night = night;
              n.sends = sends;
              n.stageDays = stage_days;
              by_caller.push_back(n);
              ++per_night[night - today + 1];
            });
      }));
  for (int k = 0; k < nights; ++k) per_night[k + 1] += per_night[k];
  gathered->notices.resize(by_caller.size());
  for (const Notice& n : by_caller) {
    gathered->notices[per_night[n.night - today]++] = n;
  }
  return Status::OK();
}

// Text for the screen, gathered into blocks: a name that shows as it is
// in every case (printable ASCII) goes into the block with the rest, any
// other through WriteUntrusted, after what came before it.
class ScreenBlocks {
 public:
  explicit ScreenBlocks(platform::Console* console) : console_(console) {
    text_.reserve(kOutputBlock + 256);
  }
  ~ScreenBlocks() { Flush(); }

  void Put(std::string_view text) {
    text_.append(text);
    if (text_.size() >= kOutputBlock) Flush();
  }
  void PutUntrusted(std::string_view cp437, bool printable) {
    if (printable) {
      Put(cp437);
      return;
    }
    Flush();
    console_->WriteUntrusted(std::string(cp437));
  }
  void Flush() {
    if (text_.empty()) return;
    console_->Write(text_);
    text_.clear();
  }

 private:
  platform::Console* console_;
  std::string text_;
};

std::string Padded(std::string text, size_t width) {
  text.resize(std::max(width, text.size()), ' ');
  return text;
}

void ShowTable(platform::Console* console, const NightNotices& forecast,
               int32_t today, int nights, bool staged) {
  ScreenBlocks screen(console);
  std::string line = "Forecast of " + std::to_string(nights) +
                     (nights == 1 ? " night" : " nights") + " from " +
                     DayNumberToDate(today) + ", if nobody renews\n\n";
  screen.Put(line);
  const int weeks = (nights + 6) / 7;
  std::vector<int64_t> expiries(weeks, 0);
  if (forecast.notices.empty()) {
    screen.Put("Nothing would be sent.\n");
  } else {
    screen.Put(Padded("Night", kNightWidth) + Padded("Caller", kNameWidth) +
               "Sends\n");
    // Each night's date is written once for each of its rows.
    std::string night_column;
    std::vector<size_t> night_at(nights + 1, 0);
    for (int k = 0; k < nights; ++k) {
      night_column += Padded(DayNumberToDate(today + k), kNightWidth);
      night_at[k + 1] = night_column.size();
    }
    // A row is laid out in one piece, its name too where it shows as it
    // is: the date, the name padded to its column, what is sent.
    constexpr size_t kSendsRoom = 32;
    char row[kNightWidth + kNameWidth + kSendsRoom];
    for (const Notice& n : forecast.notices) {
      const size_t k = static_cast<size_t>(n.night - today);
      const std::string_view date(night_column.data() + night_at[k],
                                  night_at[k + 1] - night_at[k]);
      size_t at = 0;
      if (date.size() == kNightWidth) {
        std::memcpy(row, date.data(), kNightWidth);
        at = kNightWidth;
      } else {
        screen.Put(date);  // a date of more digits than ours
      }
      // A name is the caller's own text: its control codes show as glyphs.
      const std::string_view name = n.Name(forecast.names);
      if (n.printableName) {
        std::memcpy(row + at, name.data(), name.size());
        at += name.size();
      } else {
        screen.Put(std::string_view(row, at));
        screen.PutUntrusted(name, false);
        at = 0;
      }
      const size_t blanks = kNameWidth - std::min(kNameWidth - 1, name.size());
      std::memset(row + at, ' ', blanks);
      at += blanks;
      const auto put = [&](std::string_view text) {
        std::memcpy(row + at, text.data(), text.size());
        at += text.size();
      };
      switch (n.sends) {
        case ForecastRow::Sends::kReminder:
          if (!staged) {
            put("reminder");
          } else {
            put("reminder (");
            at = static_cast<size_t>(
                std::to_chars(row + at, row + sizeof row - 8, n.stageDays).ptr -
                row);
            put(n.stageDays == 1 ? " day)" : " days)");
          }
          break;
        case ForecastRow::Sends::kGrace:
          put("grace");
          break;
        case ForecastRow::Sends::kExpired:
          put("expired");
          ++expiries[k / 7];
          break;
      }
      row[at++] = '\n';
      screen.Put(std::string_view(row, at));
    }
  }
  // The expiries of each week from tonight on, the longest bar 50 wide.
  const int64_t most = *std::max_element(expiries.begin(), expiries.end());
  // The block shows as one only where the screen shows UTF-8 (the console
  // makes it that); elsewhere (a cron job's mail, a C locale) a byte of
  // code page 437 would be a stray byte: "#" instead.
  const char block = platform::LocaleIsUtf8() ? kBarBlock : '#';
  screen.Put("\nExpiries per week\n");
  for (int w = 0; w < weeks; ++w) {
    const int64_t n = expiries[w];
    const int64_t bar =
        most <= kLongestBar ? n : (n * kLongestBar + most - 1) / most;
    screen.Put(Padded(DayNumberToDate(today + 7 * w), kNightWidth) +
               std::string(bar, block) + (bar > 0 ? " " : "") +
               std::to_string(n) + "\n");
  }
}

void ShowRows(platform::Console* console, const NightNotices& forecast,
              int32_t today, DataFormat format) {
  DataWriter writer(format,
                    {"night", "user_number", "name", "sends", "stage_days"});
  // Each night's date is made once for each of its rows.
  std::vector<std::string> nights;
  std::string out;
  out.reserve(kOutputBlock + 256);
  writer.Begin(&out);
  for (const Notice& n : forecast.notices) {
    const size_t k = static_cast<size_t>(n.night - today);
    while (nights.size() <= k) {
      nights.push_back(IsoDate(today + static_cast<int32_t>(nights.size())));
    }
    writer.BeginRow(&out);
    writer.Text(nights[k]);
    writer.Number(n.recordNumber - 1);
    writer.Name(n.Name(forecast.names));
    switch (n.sends) {
      case ForecastRow::Sends::kReminder:
        writer.Text("reminder");
        writer.Number(n.stageDays);
        break;
      case ForecastRow::Sends::kGrace:
        writer.Text("grace");
        writer.None();
        break;
      case ForecastRow::Sends::kExpired:
        writer.Text("expired");
        writer.None();
        break;
    }
    writer.EndRow();
    if (out.size() >= kOutputBlock) {
      console->WriteData(out);
      out.clear();
    }
  }
  writer.End(&out);
  console->WriteData(out);
}

}  // namespace

std::string ForecastRow::SendsWord() const {
  switch (sends) {
    case Sends::kReminder:
      return "reminder";
    case Sends::kGrace:
      return "grace";
    case Sends::kExpired:
      return "expired";
  }
  return "";
}

std::vector<ForecastRow> ForecastNights(std::vector<ForecastCaller> callers,
                                        const SweepRules& rules, int32_t today,
                                        int nights, bool grace_notice) {
  const int64_t end = int64_t{today} + nights;
  // Each caller's rows in caller order, each with its night; put in night
  // order (and within a night in caller order) at the end.
  std::vector<ForecastRow> by_caller;
  std::vector<size_t> per_night(nights + 1, 0);
  for (ForecastCaller& c : callers) {
    const std::string name = RecordName(c.record);
    ForecastCallerNights(
        &c.record, c.expiry, rules, today, end, grace_notice,
        [&](int32_t night, ForecastRow::Sends sends, int16_t stage_days) {
          ForecastRow r;
          r.night = night;
          r.recordNumber = c.recordNumber;
          r.name = name;
          r.sends = sends;
          r.stageDays = stage_days;
          by_caller.push_back(std::move(r));
          ++per_night[night - today + 1];
        });
  }
  for (int k = 0; k < nights; ++k) per_night[k + 1] += per_night[k];
  std::vector<ForecastRow> rows(by_caller.size());
  for (ForecastRow& r : by_caller) {
    rows[per_night[r.night - today]++] = std::move(r);
  }
  return rows;
}

platform::Status ParseForecastNights(const std::string& word, int* nights) {
  if (word.empty()) {
    *nights = kDefaultForecastNights;
    return platform::Status::OK();
  }
  const bool digits = word.size() <= 3 &&
                      std::all_of(word.begin(), word.end(),
                                  [](char c) { return c >= '0' && c <= '9'; });
  const int value = digits ? std::stoi(word) : 0;
  if (value < 1 || value > kMaxForecastNights) {
    return platform::Status::Refused(
        std::string(kForecastOption) + " takes a number of nights, 1 to " +
        std::to_string(kMaxForecastNights) + ": " + word);
  }
  *nights = value;
  return platform::Status::OK();
}

Status ShowForecast(platform::Env* env, platform::Console* console, int nights,
                    bool rows, DataFormat format) {
  Settings settings;
  RETURN_IF_ERROR(ReadBoardControlFile(env, &settings));
  const std::string user_path = settings.bbsDirectory + board::kUserFileName;
  RETURN_IF_ERROR(RequireBoardFile(env, user_path));
  if (!settings.extDateFile.empty()) {
    RETURN_IF_ERROR(RequireBoardFile(env, settings.extDateFile));
  }
  // The files may hold part of a change that the next run undoes.
  const std::string journal = settings.bbsDirectory + board::kJournalFileName;
  const bool interrupted = env->FileExists(journal);
  const int32_t today = board::TodayDayNumber(env);
  const SweepRules rules = SweepRulesFrom(settings);
  const bool grace_notice =
      settings.graceDays > 0 && env->FileExists(kGraceTemplateName);
  NightNotices forecast;
  RETURN_IF_ERROR(GatherNotices(env, settings, user_path, rules, today, nights,
                                grace_notice, &forecast));
  if (rows) {
    ShowRows(console, forecast, today, format);
  } else {
    ShowTable(console, forecast, today, nights, HasReminderStages(settings));
  }
  if (interrupted) {
    // After the forecast, on standard error: standard output carries the
    // forecast alone.
    console->MoveTextToStandardError();
    console->Write("kestrava: " + journal +
                   " records an interrupted change; the next run undoes it, "
                   "and the forecast may not hold until then\n");
  }
  return Status::OK();
}

}  // namespace maint
