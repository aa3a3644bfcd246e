// SPDX-License-Identifier: MIT
// How the host's programs count the records of a random-access file: the
// length divided by the record size, rounded to the nearest whole number,
// an exact half to the even number, as DOS BASIC rounded the real quotient.
// A partial last record of at least half a record so counts as a record.
#ifndef BOARD_RECORD_COUNT_H_
#define BOARD_RECORD_COUNT_H_

#include <cstdint>

namespace board {

inline uint64_t RoundedRecordCount(uint64_t length, uint64_t record_size) {
  uint64_t whole = length / record_size;
  const uint64_t rest = length % record_size;
  if (2 * rest > record_size || (2 * rest == record_size && whole % 2 == 1)) {
    ++whole;
  }
  return whole;
}

}  // namespace board

#endif  // BOARD_RECORD_COUNT_H_
