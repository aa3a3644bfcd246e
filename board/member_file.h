// SPDX-License-Identifier: MIT
// KESTRAVA.MBR, kestrava's own store of the members' dates on a board of
// the RemoteAccess 2 family, beside its USERS.BBS. EleBBS blanks a
// caller's SubDate at logon once it is due and a pack of the user file
// renumbers the records, so the date is kept by the caller's upper-cased
// name (as USERSIDX.BBS keys callers) and only mirrored into SubDate.
//
// Records of 40 bytes, no header: the name as a length byte and 35 places
// (upper-cased, blanks after it), then the DayNumber, signed 32-bit
// little-endian. A name is in the file at most once; records are only
// rewritten in place or appended, never removed.
#ifndef BOARD_MEMBER_FILE_H_
#define BOARD_MEMBER_FILE_H_

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/coding.h"

namespace board::member {

inline constexpr char kFileName[] = "KESTRAVA.MBR";
inline constexpr size_t kNamePlaces = 35;
inline constexpr size_t kNameOffset = 0;
inline constexpr size_t kDayOffset = 1 + kNamePlaces;
inline constexpr size_t kRecordSize = kDayOffset + 4;
static_assert(kRecordSize == 40);

// The record of `upper_name` (cut to 35 places) with `day`.
inline std::string Record(const std::string& upper_name, int32_t day) {
  std::string record(kRecordSize, ' ');
  const size_t length =
      upper_name.size() < kNamePlaces ? upper_name.size() : kNamePlaces;
  record[kNameOffset] = static_cast<char>(length);
  record.replace(kNameOffset + 1, length, upper_name, 0, length);
  platform::EncodeFixed32(record.data() + kDayOffset,
                          static_cast<uint32_t>(day));
  return record;
}
inline std::string Name(const char* record) {
  size_t length = static_cast<uint8_t>(record[kNameOffset]);
  if (length > kNamePlaces) length = kNamePlaces;
  return std::string(record + kNameOffset + 1, length);
}
inline int32_t Day(const char* record) {
  return platform::DecodeSigned32(record + kDayOffset);
}

}  // namespace board::member

#endif  // BOARD_MEMBER_FILE_H_
