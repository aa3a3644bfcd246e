// SPDX-License-Identifier: MIT
// The add command's date argument: a day count from the stored date (or from
// today when there is none), a date, or NOEXP.
#ifndef MAINT_COMMANDS_DATE_ARGUMENT_H_
#define MAINT_COMMANDS_DATE_ARGUMENT_H_

#include <cstdint>
#include <string>

namespace maint {

// The forms a date argument may take, as the refusal of any other shows
// them.
inline constexpr char kDateArgumentForms[] =
    "[+|-]days, m/d/yy (19yy), m/d/yyyy or NOEXP";

struct DateArgument {
  enum class Kind { kDays, kDate, kPermanent };
  Kind kind = Kind::kDays;
  // kDays: the signed count. A count of more digits than fit is held at
  // +/- kMaxDays, which lies beyond every date either way.
  int64_t days = 0;
  int32_t dayNumber = 0;  // kDate: the date's DayNumber
};

inline constexpr int64_t kMaxDays = int64_t{1} << 40;

// The highest stored value taken as a real date (July 31, 2147): a later
// one reads back as no date.
inline constexpr int32_t kLatestRealDate = 200000;

// Reads one of the accepted forms: an optional sign and digits ("+30",
// "30", "-7"); a real calendar date with "/" as m/d/yy or m/d/yyyy (month
// and day of one or two digits; a two-digit year is 19yy); NOEXP in any
// case. False for anything else: "2027-01-01", "5x", "2.5", "02/30/2027".
bool ParseDateArgument(const std::string& text, DateArgument* argument);

// The stored date as the base of a day count: no date (DayUnset), and
// leftovers above July 31, 2147 other than DayPermanent, are 0.
int32_t NormalizeExisting(int32_t existing);

enum class NewDate { kValid, kBeforeAnyDate, kBeyondAnyDate };

// Works out the new date: a date as it is, NOEXP as DayPermanent, a day
// count from `existing` (after NormalizeExisting), or from `today` when that
// is 0. A count that leaves the 32-bit range lies before or beyond every
// storable date. *result is set only for kValid.
NewDate ComputeNewDate(const DateArgument& argument, int32_t existing,
                       int32_t today, int32_t* result);

}  // namespace maint

#endif  // MAINT_COMMANDS_DATE_ARGUMENT_H_
