// SPDX-License-Identifier: MIT
#include "maint/sweep/forecast.h"

#include <algorithm>
#include <cstdint>
#include <utility>

#include "board/calendar.h"
#include "board/file_names.h"
#include "maint/config/control_file.h"
#include "maint/config/settings.h"
#include "maint/records/expiry_store.h"
#include "maint/records/user_file.h"
#include "maint/sweep/reminder_ladder.h"
#include "platform/cp437.h"
#include "platform/first_failure.h"

namespace maint {

using board::DayNumberToDate;
using board::RecordName;
using platform::Status;

namespace {

constexpr size_t kNameWidth = 36;
constexpr int kLongestBar = 50;
constexpr char kBarBlock = '\xDB';  // the full block of code page 437

// The callers that a sweep examines at all: not deleted, with a date, not
// above MAXLEVL; the others never change, whatever the night.
Status ReadCallers(platform::Env* env, const Settings& settings,
                   const std::string& user_path,
                   std::vector<ForecastCaller>* callers) {
  UserFile users(env, settings);
  ExpiryStore store(env, settings.extDateFile, settings.bbsDirectory);
  Status read = [&]() -> Status {
    RETURN_IF_ERROR(
        users.Open(env, user_path, platform::AccessMode::kReadOnly));
    RETURN_IF_ERROR(store.Open(platform::AccessMode::kReadOnly));
    callers->reserve(static_cast<size_t>(users.count()));
    ForecastCaller caller;
    for (int64_t r = kFirstSweptRecord; r <= users.count(); ++r) {
      RETURN_IF_ERROR(users.Read(r, &caller.record));
      RETURN_IF_ERROR(store.ReadExpiry(caller.record, &caller.expiry));
      if (caller.record.HasAttribute(board::kAttrDeleted) ||
          caller.expiry == board::kDayUnset ||
          caller.record.securityLevel() > settings.maxLevel) {
        continue;
      }
      caller.recordNumber = r;
      callers->push_back(caller);
    }
    return Status::OK();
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

std::string Padded(std::string text, size_t width) {
  text.resize(std::max(width, text.size()), ' ');
  return text;
}

std::string SendsText(const ForecastRow& row, bool staged) {
  if (row.sends != ForecastRow::Sends::kReminder) return row.SendsWord();
  if (!staged) return "reminder";
  return "reminder (" + std::to_string(row.stageDays) +
         (row.stageDays == 1 ? " day)" : " days)");
}

void ShowTable(platform::Console* console, const std::vector<ForecastRow>& rows,
               int32_t today, int nights, bool staged) {
  console->Write("Forecast of " + std::to_string(nights) +
                 (nights == 1 ? " night" : " nights") + " from " +
                 DayNumberToDate(today) + ", if nobody renews\n\n");
  if (rows.empty()) {
    console->Write("Nothing would be sent.\n");
  } else {
    console->Write(Padded("Night", 12) + Padded("Caller", kNameWidth) +
                   "Sends\n");
    // Each night's date is written once for each of its rows.
    std::vector<std::string> night_column(nights);
    for (int k = 0; k < nights; ++k) {
      night_column[k] = Padded(DayNumberToDate(today + k), 12);
    }
    for (const ForecastRow& row : rows) {
      console->Write(night_column[row.night - today]);
      // A name is the caller's own text: its control codes show as glyphs.
      console->WriteUntrusted(row.name);
      console->Write(
          std::string(kNameWidth - std::min(kNameWidth - 1, row.name.size()),
                      ' ') +
          SendsText(row, staged) + "\n");
    }
  }
  // The expiries of each week from tonight on, the longest bar 50 wide.
  const int weeks = (nights + 6) / 7;
  std::vector<int64_t> expiries(weeks, 0);
  for (const ForecastRow& row : rows) {
    if (row.sends == ForecastRow::Sends::kExpired) {
      ++expiries[(row.night - today) / 7];
    }
  }
  const int64_t most = *std::max_element(expiries.begin(), expiries.end());
  // The block shows as one only where the screen shows UTF-8 (the console
  // makes it that); elsewhere (a cron job's mail, a C locale) a byte of
  // code page 437 would be a stray byte: "#" instead.
  const char block = platform::LocaleIsUtf8() ? kBarBlock : '#';
  console->Write("\nExpiries per week\n");
  for (int w = 0; w < weeks; ++w) {
    const int64_t n = expiries[w];
    const int64_t bar =
        most <= kLongestBar ? n : (n * kLongestBar + most - 1) / most;
    console->Write(Padded(DayNumberToDate(today + 7 * w), 12) +
                   std::string(bar, block) + (bar > 0 ? " " : "") +
                   std::to_string(n) + "\n");
  }
}

std::string RowsText(const std::vector<ForecastRow>& rows, DataFormat format) {
  DataWriter writer(format,
                    {"night", "user_number", "name", "sends", "stage_days"});
  std::string out;
  writer.Begin(&out);
  for (const ForecastRow& row : rows) {
    const bool reminder = row.sends == ForecastRow::Sends::kReminder;
    writer.Row(
        {DataValue::Text(IsoDate(row.night)),
         DataValue::Number(row.recordNumber - 1),
         DataValue::Text(NameUtf8(row.name)), DataValue::Text(row.SendsWord()),
         reminder ? DataValue::Number(row.stageDays) : DataValue::None()},
        &out);
  }
  writer.End(&out);
  return out;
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
    int64_t night = today;
    while (night < end) {
      // The sweep's decision and the sweep's record changes, in its order.
      const SweepDecision d =
          DecideSweep(c.record, c.expiry, static_cast<int32_t>(night), rules);
      auto row = [&](ForecastRow::Sends sends) {
        ForecastRow r;
        r.night = static_cast<int32_t>(night);
        r.recordNumber = c.recordNumber;
        r.name = name;
        r.sends = sends;
        r.stageDays = d.stageDays;
        by_caller.push_back(std::move(r));
        ++per_night[night - today + 1];
      };
      if (d.warn) {
        row(ForecastRow::Sends::kReminder);
        MarkReminded(d, rules, &c.record);
      }
      if (d.beginGrace) {
        if (grace_notice) row(ForecastRow::Sends::kGrace);
        MarkGrace(rules, &c.record);
      }
      if (d.expire) {
        row(ForecastRow::Sends::kExpired);
        TakeBackPrivileges(rules, &c.record);
        c.expiry = board::kDayExpired;
      }
      // A night that changed the caller may change the next one; a night
      // that did not decides the same until the next night on which one
      // of the decision's comparisons with the date turns.
      night = d.warn || d.beginGrace || d.expire
                  ? night + 1
                  : NextTurningNight(c.expiry, night, rules);
    }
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
  std::vector<ForecastCaller> callers;
  RETURN_IF_ERROR(ReadCallers(env, settings, user_path, &callers));
  const int32_t today = board::TodayDayNumber(env);
  const SweepRules rules = SweepRulesFrom(settings);
  const bool grace_notice =
      settings.graceDays > 0 && env->FileExists(kGraceTemplateName);
  const std::vector<ForecastRow> forecast =
      ForecastNights(std::move(callers), rules, today, nights, grace_notice);
  if (rows) {
    console->WriteData(RowsText(forecast, format));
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
