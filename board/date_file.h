// The external date file "KESTRAVA.DAT" and the host's ALIAS.BBS that counts
// its slots.
#ifndef BOARD_DATE_FILE_H_
#define BOARD_DATE_FILE_H_

#include <cstddef>
#include <cstdint>

namespace board {

// Record s (from 1) of the date file, at byte (s - 1) * 4, is one DayNumber,
// signed 32-bit little-endian. No header, no record 0.
inline constexpr size_t kDateRecordSize = 4;
// ALIAS.BBS: records of 36 bytes; one of blanks is appended per slot.
inline constexpr size_t kAliasRecordSize = 36;
// dateSlot is a signed word, so no slot above this can be stored.
inline constexpr int64_t kMaxDateSlot = 32767;

}  // namespace board

#endif  // BOARD_DATE_FILE_H_
