// SPDX-License-Identifier: MIT
// The external date file "KESTRAVA.DAT" and the host's ALIAS.BBS that counts
// its slots.
#ifndef BOARD_DATE_FILE_H_
#define BOARD_DATE_FILE_H_

#include <cstddef>
#include <cstdint>
#include <string>

#include "board/record_count.h"
#include "platform/coding.h"

namespace board {

// Record s (from 1) of the date file, at byte (s - 1) * 4, is one DayNumber,
// signed 32-bit little-endian. No header, no record 0.
inline constexpr size_t kDateRecordSize = 4;

// Where slot s's date lies (s from 1).
inline uint64_t DateSlotOffset(int32_t slot) {
  return static_cast<uint64_t>(slot - 1) * kDateRecordSize;
}
// A date record's DayNumber, and the record of one.
inline int32_t DecodeDate(const char* record) {
  return platform::DecodeSigned32(record);
}
inline std::string DateRecord(int32_t day) {
  return platform::Fixed32Bytes(static_cast<uint32_t>(day));
}
// ALIAS.BBS: records of 36 bytes; one of blanks is appended per slot.
inline constexpr size_t kAliasRecordSize = 36;
// dateSlot is a signed word, so no slot above this can be stored.
inline constexpr int64_t kMaxDateSlot = 32767;

// The slot a caller without one is given next: the host counts ALIAS.BBS's
// records as its length / 36 + 1, rounded to the nearest whole number (a half
// to the even one), so a torn last record of half or more is taken as whole.
// The store hands this slot out, and the checks call a board damaged when a
// caller holds it already.
inline int64_t NextDateSlot(uint64_t alias_length) {
  return static_cast<int64_t>(
      RoundedRecordCount(alias_length + kAliasRecordSize, kAliasRecordSize));
}

}  // namespace board

#endif  // BOARD_DATE_FILE_H_
