// SPDX-License-Identifier: MIT
// The callers part of the board check: the slots they use against the date
// file and ALIAS.BBS, their counts, what UPDATE would do today, and the
// names the add command cannot find.
#include <algorithm>
#include <bit>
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

// A caller's name field read a word at a time: a hash that is equal for
// names equal once upper-cased as AsciiUpper does it (each byte's 0x20
// bit set, which makes a and A one, and a few other pairs too: two names
// of one hash are compared as they are), and whether the name is of
// exactly two words (the add command finds a caller by word 2, a blank and
// word 3 of its command line: one blank between two words). The survey
// reads every caller's.
struct NameScan {
  uint64_t hash;
  bool twoWords;
};

constexpr uint64_t kEveryByte = 0x0101010101010101ull;
constexpr uint64_t kLowSeven = 0x7f7f7f7f7f7f7f7full;

// 0x80 in each byte of v that is zero, exactly (no carry between bytes).
uint64_t ZeroBytes(uint64_t v) {
  return ~(((v & kLowSeven) + kLowSeven) | v | kLowSeven);
}

// The field is the length byte and kNameChars places, read as a record
// holds it; the record goes on past it, so whole words can be read.
NameScan ScanName(const char* field) {
  static_assert(board::kNameFieldSize + 8 <= kUserRecordSize);
  const size_t length =
      std::min<size_t>(static_cast<uint8_t>(field[0]), board::kNameChars);
  uint64_t hash = length * 0x9e3779b97f4a7c15ull;
  size_t blanks = 0;
  size_t first_blank = length;
  for (size_t at = 0; at < length; at += 8) {
    uint64_t word = platform::DecodeFixed64(field + 1 + at);
    if (length - at < 8) word &= (uint64_t{1} << (8 * (length - at))) - 1;
    // Blanks, of the name's own bytes only (those past it are zero).
    const uint64_t blank = ZeroBytes(word ^ (kEveryByte * ' '));
    if (blank != 0) {
      if (first_blank == length) {
        first_blank = at + static_cast<size_t>(std::countr_zero(blank)) / 8;
      }
      // One blank, or more (all that matters is whether there is one).
      blanks += (blank & (blank - 1)) == 0 ? 1 : 2;
    }
    hash = (hash ^ (word | kEveryByte * 0x20)) * 0xff51afd7ed558ccdull;
    hash ^= hash >> 29;
  }
  hash *= 0xc4ceb9fe1a85ec53ull;
  hash ^= hash >> 32;
  return {hash, blanks == 1 && first_blank > 0 && first_blank + 1 < length};
}

// The names' hashes (32 bits of each) of records 1, 2, ... in order,
// gathered in the pass over the user file and compared after it: first in
// a bitmap of the hashes met so far, small enough to stay in the
// processor's cache (a table of the hashes themselves, filled during the
// pass, cost a cache miss per caller), which names the suspects, hashes
// met before; then the records whose hash has a suspect's bit are sorted
// by hash, and those of an equal hash are the candidates, whose names are
// read again and compared as they are.
class NameHashes {
 public:
  void Reserve(uint64_t names) { hashes_.reserve(names); }
  size_t size() const { return hashes_.size(); }
  // The hash of the next record's name.
  void Add(uint64_t hash) {
    hashes_.push_back(static_cast<uint32_t>(hash >> 32));
  }

  // The records that share their hash with another, in record order.
  std::vector<int64_t> Candidates() const {
    int bits = 12;
    while (bits < 24 && (size_t{1} << bits) < 16 * hashes_.size()) ++bits;
    const auto bit_of = [bits](uint32_t hash) { return hash >> (32 - bits); };
    std::vector<uint64_t> seen((size_t{1} << bits) / 64, 0);
    std::vector<uint32_t> suspects;
    for (uint32_t hash : hashes_) {
      const uint32_t bit = bit_of(hash);
      uint64_t& word = seen[bit / 64];
      const uint64_t mask = uint64_t{1} << (bit % 64);
      if ((word & mask) != 0) suspects.push_back(bit);
      word |= mask;
    }
    std::vector<int64_t> records;
    if (suspects.empty()) return records;
    std::fill(seen.begin(), seen.end(), 0);
    for (uint32_t bit : suspects) seen[bit / 64] |= uint64_t{1} << (bit % 64);
    std::vector<uint64_t> shared;  // hash << 32 | record
    for (size_t i = 0; i < hashes_.size(); ++i) {
      const uint32_t bit = bit_of(hashes_[i]);
      if ((seen[bit / 64] >> (bit % 64)) & 1) {
        shared.push_back(uint64_t{hashes_[i]} << 32 | (i + 1));
      }
    }
    std::sort(shared.begin(), shared.end());
    for (size_t i = 0; i < shared.size();) {
      size_t end = i + 1;
      while (end < shared.size() && shared[end] >> 32 == shared[i] >> 32) ++end;
      for (size_t k = i; end - i > 1 && k < end; ++k) {
        records.push_back(static_cast<uint32_t>(shared[k]));
      }
      i = end;
    }
    std::sort(records.begin(), records.end());
    return records;
  }

 private:
  std::vector<uint32_t> hashes_;
};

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
  NameHashes names;
  bool hashesCapped = false;
};

// Fnv1a of the name upper-cased as AsciiUpper does it: the order in which
// duplicate names are listed.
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
  const NameScan name = ScanName(record.bytes().data());
  if (survey->names.size() < kMaxHashedNames) {
    survey->names.Add(name.hash);
  } else {
    survey->hashesCapped = true;
  }
  if (record.HasAttribute(board::kAttrDeleted)) {
    ++survey->deleted;
    return;
  }
  if (record.HasAttribute(board::kAttrSubscriber)) ++survey->members;
  if (!name.twoWords) {
    if (survey->unmatched.size() < kListed) {
      survey->unmatched.push_back(
          {r, std::string(board::RecordNameView(record))});
    }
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
  const std::vector<int64_t> candidates = survey->names.Candidates();
  // On EleBBS a name keys the date: kestrava changes neither record.
  const std::string finds = settings.host == Host::kEleBbs
                                ? ": kestrava keeps dates by name and "
                                  "changes neither, beginning with record "
                                : ": the add command finds record ";
  Status closed;
  if (!candidates.empty()) {
    UserFile file(env, settings);
    Status s = file.Open(env, user_path, platform::AccessMode::kReadOnly);
    if (!s.ok()) {
      report->Problem(s.message());
      return;
    }
    // The candidates' names upper-cased, equal names next to each other,
    // first record first.
    std::vector<std::pair<std::string, int64_t>> names;
    UserRecord record;
    for (int64_t r : candidates) {
      if (file.Read(r, &record).ok()) {
        names.push_back({board::AsciiUpper(RecordName(record)), r});
      }
    }
    std::sort(names.begin(), names.end());
    // Each name on more than one record, listed in the order of the names'
    // hashes (equal hashes: of the names).
    struct Duplicate {
      uint64_t hash;
      size_t first, end;  // in names
    };
    std::vector<Duplicate> duplicates;
    for (size_t a = 0; a < names.size();) {
      size_t b = a + 1;
      while (b < names.size() && names[b].first == names[a].first) ++b;
      if (b - a > 1)
        duplicates.push_back({UpperNameHash(names[a].first), a, b});
      a = b;
    }
    std::sort(duplicates.begin(), duplicates.end(),
              [&names](const Duplicate& x, const Duplicate& y) {
                if (x.hash != y.hash) return x.hash < y.hash;
                return names[x.first].first < names[y.first].first;
              });
    for (const Duplicate& d : duplicates) {
      const size_t a = d.first, b = d.end;
      std::string records;
      for (size_t k = a; k < b && k < a + 5; ++k) {
        records += (k == a ? "" : ", ") + std::to_string(names[k].second);
      }
      if (b - a > 5) records += ", ...";
      report->Listed(kDuplicateName, "the name " + names[a].first +
                                         " is on records " + records + finds +
                                         std::to_string(names[a].second) +
                                         " only");
    }
    closed = file.Close();
  }
  report->EndListed(kDuplicateName, "duplicate names");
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
    survey.names.Reserve(std::min<uint64_t>(
        files.userFacts.size / kUserRecordSize + 1, kMaxHashedNames));
    const SweepForecast forecast{SweepRulesFrom(settings), today, external,
                                 files.dates};
    const auto survey_record = [&](int64_t r, const UserRecord& record) {
      SurveyRecord(forecast, r, record, &survey);
    };
    UserRecord record;
    Status s =
        settings.host == Host::kEleBbs
            ? ForEachCaller(env, settings, files.userPath, survey_record)
            : VisitUserRecords(env, files.userPath,
                               [&](int64_t r, std::string_view bytes) {
                                 record.Assign(bytes.data(), bytes.size());
                                 survey_record(r, record);
                               });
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
