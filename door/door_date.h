// SPDX-License-Identifier: MIT
// The text that replaces "[expdat]" on the caller's screen.
#ifndef DOOR_DOOR_DATE_H_
#define DOOR_DOOR_DATE_H_

#include <cstdint>
#include <string>

namespace door {

// The DayNumber n as m/d/yyyy without leading zeros. Every number converts,
// the special values included: 0 (expired) gives 1/3/1600, -1 (unset)
// 1/2/1600, 999999 (permanent) 11/9/4337.
std::string DoorDateText(int32_t n);

}  // namespace door

#endif  // DOOR_DOOR_DATE_H_
