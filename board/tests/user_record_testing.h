// SPDX-License-Identifier: MIT
// For tests: a user record with a given name.
#ifndef BOARD_TESTS_USER_RECORD_TESTING_H_
#define BOARD_TESTS_USER_RECORD_TESTING_H_

#include <cstdint>
#include <string>

#include "board/user_record.h"

namespace board {
namespace test_support {

// The name in the 35 places, padded with blanks, under a length byte of
// `length` (which may claim more or less than the name); every other byte
// 0x5A, so that a field read or written in the wrong place shows.
inline UserRecord Named(const std::string& name, uint8_t length) {
  std::string bytes(kUserRecordSize, '\x5A');
  bytes[kNameLengthOffset] = static_cast<char>(length);
  std::string places = name;
  places.resize(kNameChars, ' ');
  bytes.replace(kNameCharsOffset, kNameChars, places);
  return UserRecord(bytes);
}

}  // namespace test_support
}  // namespace board

#endif  // BOARD_TESTS_USER_RECORD_TESTING_H_
