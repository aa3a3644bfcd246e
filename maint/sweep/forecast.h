// SPDX-License-Identifier: MIT
// kestrava --forecast [DAYS]: night by night, what the nightly UPDATEs
// would send if nobody renewed, from the sweep's own decision; a table and
// a bar chart of the expiries per week, or rows for scripts. Writes nothing.
#ifndef MAINT_SWEEP_FORECAST_H_
#define MAINT_SWEEP_FORECAST_H_

#include <cstdint>
#include <string>
#include <vector>

#include "board/user_record.h"
#include "maint/config/data_formats.h"
#include "maint/sweep/sweep_decision.h"
#include "platform/console.h"
#include "platform/env.h"
#include "platform/status.h"

namespace maint {

inline constexpr char kForecastOption[] = "--forecast";
inline constexpr int kDefaultForecastNights = 30;
inline constexpr int kMaxForecastNights = 366;

// A caller the sweep may write to, as the forecast carries it from night
// to night.
struct ForecastCaller {
  int64_t recordNumber = 0;
  board::UserRecord record;
  int32_t expiry = 0;
};

// One notice of one night.
struct ForecastRow {
  int32_t night = 0;
  int64_t recordNumber = 0;
  std::string name;  // RecordName, CP437 as stored
  enum class Sends { kReminder, kGrace, kExpired } sends = Sends::kReminder;
  int16_t stageDays = 0;  // of a reminder

  // "reminder", "grace" or "expired".
  std::string SendsWord() const;
};

// The rows of `nights` nights from `today` on, each night's in record
// order and in the sweep's order for one caller: each night's sweep sees
// the callers as the nights before left them. `grace_notice`: a
// Grace.msg is there to post.
std::vector<ForecastRow> ForecastNights(std::vector<ForecastCaller> callers,
                                        const SweepRules& rules, int32_t today,
                                        int nights, bool grace_notice);

// The number of nights that DAYS gives; refused with what is wrong with it.
platform::Status ParseForecastNights(const std::string& word, int* nights);

// The whole run: reads the control file, the user file and the date file,
// and shows the forecast as a table and a chart, or with `rows` as rows of
// `format` on standard output.
platform::Status ShowForecast(platform::Env* env, platform::Console* console,
                              int nights, bool rows, DataFormat format);

}  // namespace maint

#endif  // MAINT_SWEEP_FORECAST_H_
