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
#include <string_view>

#include "board/ascii_upper.h"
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

// The name a caller's date is kept by: upper-cased, cut to 35 places.
inline std::string Key(const std::string& name) {
  return AsciiUpper(name).substr(0, kNamePlaces);
}

// Calls visit(offset, name, day) for each whole record of the file's
// bytes, in order; a torn record at the end is none.
template <typename Visit>
void ForEachRecord(std::string_view bytes, Visit visit) {
  for (size_t at = 0; at + kRecordSize <= bytes.size(); at += kRecordSize) {
    visit(uint64_t{at}, Name(bytes.data() + at), Day(bytes.data() + at));
  }
}

// The date the file's bytes keep for `key`; false when they keep none. Of
// two records of one name the later counts, as kestrava reads the file.
inline bool FindDay(std::string_view bytes, const std::string& key,
                    int32_t* day) {
  bool found = false;
  ForEachRecord(bytes, [&](uint64_t, const std::string& name, int32_t d) {
    if (name == key) {
      *day = d;
      found = true;
    }
  });
  return found;
}

}  // namespace board::member

#endif  // BOARD_MEMBER_FILE_H_
