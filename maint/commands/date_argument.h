// The add command's date argument: a date, NOEXP, or a day count from the
// stored date (or from today when there is none).
#ifndef MAINT_COMMANDS_DATE_ARGUMENT_H_
#define MAINT_COMMANDS_DATE_ARGUMENT_H_

#include <cstdint>
#include <string>

namespace maint {

// The stored date as the base of a day count: no date (DayUnset), and
// leftovers above July 31, 2147 other than DayPermanent, are 0.
int32_t NormalizeExisting(int32_t existing);

enum class NewDate { kValid, kBeforeAnyDate, kBeyondAnyDate };

// Works out the new date from the argument: a text with "/" is a date, NOEXP
// (any case) is permanent, anything else a day count from `existing` (after
// NormalizeExisting), or from `today` when that is 0. A "/" text that holds
// no valid date, and a day count below the 32-bit range, can only be refused
// as lying before today; a count beyond it lies past every storable date.
// *result is set only for kValid.
NewDate ComputeNewDate(const std::string& argument, int32_t existing,
                       int32_t today, int32_t* result);

}  // namespace maint

#endif  // MAINT_COMMANDS_DATE_ARGUMENT_H_
