// SPDX-License-Identifier: MIT
// The callers part of the board check: the slots they use against the date
// file and ALIAS.BBS, their counts, what UPDATE would do today, and the
// names the add command cannot find.
#include <algorithm>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "board/ascii_upper.h"
#include "board/calendar.h"
#include "board/date_file.h"
#include "board/file_names.h"
#include "board/record_file.h"
#include "board/user_record.h"
#include "maint/check/board_check_parts.h"
#include "maint/records/board_damage.h"
#include "maint/records/user_file.h"
#include "maint/sweep/sweep_decision.h"
#include "platform/coding.h"
#include "platform/first_failure.h"
#include "platform/status.h"

namespace maint {

using board::UserRecord;
namespace check {

namespace {

using board::kUserRecordSize;
using board::RecordName;
using platform::Status;

// Names are compared for duplicates by a hash each, for at most this many
// records (4 MB), so that the check stays small whatever the user file.
constexpr size_t kMaxHashedNames = 262144;

struct CallerSurvey {
  int64_t records = 0;
  int64_t members = 0;
  int64_t deleted = 0;
  int64_t warnings = 0;
  int64_t expiries = 0;
  int64_t graces = 0;         // grace notices tonight
  bool graceCounted = false;  // the control file gives days of grace
  int64_t undated = 0;        // slots whose date is not there
  DateSlotUse slots;
  std::vector<std::pair<int64_t, std::string>> unmatched;  // the first few
  int64_t unmatchedCount = 0;
  std::vector<std::pair<uint64_t, int64_t>> nameHashes;
  bool hashesCapped = false;
};

// The add command finds a caller by word 2, a blank and word 3 of its
// command line: a name of exactly two words, one blank between.
bool IsTwoWords(std::string_view name) {
  const size_t blank = name.find(' ');
  return blank != std::string_view::npos && blank > 0 &&
         blank + 1 < name.size() &&
         name.find(' ', blank + 1) == std::string_view::npos;
}

// Fnv1a of the name upper-cased as AsciiUpper does it, without a copy:
// the survey hashes every caller's name.
uint64_t UpperNameHash(std::string_view name) {
  uint64_t hash = 14695981039346656037ull;
  for (char c : name) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    hash ^= static_cast<unsigned char>(c);
    hash *= 1099511628211ull;
  }
  return hash;
}

// What the forecast needs: the sweep's rules, today, and the dates (the
// date file's first records in external mode).
struct SweepForecast {
  SweepRules rules;
  int32_t today;
  bool external;
  const std::string& dates;
};

void SurveyRecord(const SweepForecast& f, int64_t r, const UserRecord& record,
                  CallerSurvey* survey) {
  ++survey->records;
  survey->slots.Add(r, record);
  const std::string_view name = board::RecordNameView(record);
  if (survey->nameHashes.size() < kMaxHashedNames) {
    survey->nameHashes.push_back({UpperNameHash(name), r});
  } else {
    survey->hashesCapped = true;
  }
  if (record.HasAttribute(board::kAttrDeleted)) {
    ++survey->deleted;
    return;
  }
  if (record.HasAttribute(board::kAttrSubscriber)) ++survey->members;
  if (!IsTwoWords(name)) {
    if (survey->unmatched.size() < kListed)
      survey->unmatched.push_back({r, std::string(name)});
    ++survey->unmatchedCount;
  }
  if (r < kFirstSweptRecord) return;
  int32_t day = board::kDayUnset;
  if (!f.external) {
    day = record.recordExpiry();
  } else if (record.HasDateSlot()) {
    const uint64_t at = board::DateSlotOffset(record.dateSlot());
    if (at + board::kDateRecordSize > f.dates.size()) {
      ++survey->undated;
      return;
    }
    day = board::DecodeDate(f.dates.data() + at);
  }
  const SweepDecision d = DecideSweep(record, day, f.today, f.rules);
  if (d.warn) ++survey->warnings;
  if (d.expire) ++survey->expiries;
  if (d.beginGrace) ++survey->graces;
}

// Every record as the commands see it (on EleBBS with the date from
// KESTRAVA.MBR), in order.
Status ForEachCaller(
    platform::Env* env, const Settings& settings, const std::string& path,
    const std::function<void(int64_t, const UserRecord&)>& visit) {
  UserFile users(env, settings);
  RETURN_IF_ERROR(users.Open(env, path, platform::AccessMode::kReadOnly));
  UserRecord record;
  Status read;
  for (int64_t r = 1; read.ok() && r <= users.count(); ++r) {
    read = users.Read(r, &record);
    if (read.ok()) visit(r, record);
  }
  return platform::FirstFailure({read, users.Close()});
}

// Duplicate names: records whose upper-cased names are equal, of which the
// add command only ever finds the first.
void ReportDuplicates(platform::Env* env, const Settings& settings,
                      const std::string& user_path, CallerSurvey* survey,
                      CheckReport* report) {
  std::vector<std::pair<uint64_t, int64_t>>& hashes = survey->nameHashes;
  std::sort(hashes.begin(), hashes.end());
  UserFile file(env, settings);
  Status s = file.Open(env, user_path, platform::AccessMode::kReadOnly);
  if (!s.ok()) {
    report->Problem(s.message());
    return;
  }
  UserRecord record;
  auto name_of = [&](int64_t r, std::string* name) {
    Status read = file.Read(r, &record);
    *name = read.ok() ? board::AsciiUpper(RecordName(record)) : "";
    return read;
  };
  // On EleBBS a name keys the date: kestrava changes neither record.
  const std::string finds = settings.host == Host::kEleBbs
                                ? ": kestrava keeps dates by name and "
                                  "changes neither, beginning with record "
                                : ": the add command finds record ";
  for (size_t i = 0; i < hashes.size();) {
    size_t end = i + 1;
    while (end < hashes.size() && hashes[end].first == hashes[i].first) ++end;
    if (end - i > 1) {
      // Equal hashes: the names themselves decide, first record first.
      std::vector<std::pair<std::string, int64_t>> names;
      for (size_t k = i; k < end; ++k) {
        std::string name;
        if (name_of(hashes[k].second, &name).ok()) {
          names.push_back({name, hashes[k].second});
        }
      }
      std::sort(names.begin(), names.end());
      for (size_t a = 0; a < names.size();) {
        size_t b = a + 1;
        while (b < names.size() && names[b].first == names[a].first) ++b;
        if (b - a > 1) {
          std::string records;
          for (size_t k = a; k < b && k < a + 5; ++k) {
            records += (k == a ? "" : ", ") + std::to_string(names[k].second);
          }
          if (b - a > 5) records += ", ...";
          report->Listed(kDuplicateName,
                         "the name " + names[a].first + " is on records " +
                             records + finds + std::to_string(names[a].second) +
                             " only");
        }
        a = b;
      }
    }
    i = end;
  }
  report->EndListed(kDuplicateName, "duplicate names");
  Status closed = file.Close();
  if (!closed.ok()) report->Problem(closed.message());
  if (survey->hashesCapped) {
    report->Info("names after record " + std::to_string(kMaxHashedNames) +
                 " are not compared for duplicates");
  }
}

void ReportCallers(platform::Env* env, const Settings& settings,
                   const std::string& user_path, CallerSurvey* survey,
                   CheckReport* report) {
  report->Heading("Callers");
  report->Info(Plural(survey->records, "record", "records") + ", " +
               Plural(survey->members, "paid member", "paid members") + ", " +
               Plural(survey->deleted, "deleted record", "deleted records"));
  report->Forecast(survey->warnings, survey->graceCounted ? survey->graces : -1,
                   survey->expiries);
  if (survey->graceCounted) {
    report->Info("UPDATE today would warn " +
                 Plural(survey->warnings, "caller", "callers") +
                 ", begin the grace of " +
                 Plural(survey->graces, "member", "members") + " and expire " +
                 Plural(survey->expiries, "member", "members"));
  } else {
    report->Info("UPDATE today would warn " +
                 Plural(survey->warnings, "caller", "callers") +
                 " and expire " +
                 Plural(survey->expiries, "member", "members"));
  }
  if (survey->undated > 0) {
    report->Info(Plural(survey->undated, "caller has", "callers have") +
                 " no date in the date file: UPDATE stops before them");
  }
  for (const auto& [record, name] : survey->unmatched) {
    report->Listed(kUnmatchedName,
                   "record " + std::to_string(record) + ", " + Quoted(name) +
                       ": not a name of two words, which the add command "
                       "cannot be given");
  }
  report->CountListed(
      kUnmatchedName,
      survey->unmatchedCount - static_cast<int64_t>(survey->unmatched.size()));
  report->EndListed(kUnmatchedName, "names of other than two words");
  ReportDuplicates(env, settings, user_path, survey, report);
}

}  // namespace

void CheckCallers(platform::Env* env, const Settings& settings, int32_t today,
                  const BoardFiles& files, CheckReport* report) {
  const bool external = !settings.extDateFile.empty();
  CallerSurvey survey;
  survey.graceCounted = settings.graceDays > 0;
  survey.slots.dateRecords = files.dateFacts.size / board::kDateRecordSize;
  if (files.usersThere) {
    const SweepForecast forecast{SweepRulesFrom(settings), today, external,
                                 files.dates};
    const auto survey_record = [&](int64_t r, const UserRecord& record) {
      SurveyRecord(forecast, r, record, &survey);
    };
    Status s = settings.host == Host::kEleBbs
                   ? ForEachCaller(env, settings, files.userPath, survey_record)
                   : ForEachUserRecord(env, files.userPath, survey_record);
    if (!s.ok()) report->Problem(s.message());
  }
  if (files.datesThere && files.usersThere) {
    ShowFindings(
        CheckDateFile(settings.extDateFile, files.dateFacts, survey.slots),
        report);
  }
  if (files.aliasThere && files.usersThere) {
    ShowFindings(CheckAliasFile(settings.bbsDirectory + board::kAliasFileName,
                                files.aliasFacts, survey.slots),
                 report);
  }
  if (files.usersThere) {
    ReportCallers(env, settings, files.userPath, &survey, report);
  }
}

}  // namespace check
}  // namespace maint
