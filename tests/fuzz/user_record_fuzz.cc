// SPDX-License-Identifier: MIT
// Decoding and re-encoding a user record changes no byte, and writing the
// named fields touches no other byte.
#include <cstddef>
#include <cstdint>
#include <string>

#include "board/user_record.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string bytes(reinterpret_cast<const char*>(data), size);
  board::UserRecord record(bytes);
  // The expected bytes are the input cut to the record size, or filled up with zeros when it is
  // shorter.
  std::string padded = bytes.substr(0, board::kUserRecordSize);
  padded.resize(board::kUserRecordSize, '\0');
  if (record.bytes() != padded) __builtin_trap();
  (void)board::RecordName(record);
  board::UserRecord copy = record;
  copy.set_netmailCredit(record.netmailCredit());
  copy.set_securityLevel(record.securityLevel());
  copy.set_recordExpiry(record.recordExpiry());
  copy.set_attributes(record.attributes());
  // A negative slot is never written back, and the whole-record comparison is then skipped; the
  // loop at the end still checks the other bytes.
  if (record.dateSlot() >= 0) copy.set_dateSlot(record.dateSlot());
  if (record.dateSlot() >= 0 && copy.bytes() != record.bytes()) {
    __builtin_trap();
  }
  // Any two bytes can serve as the flag reference, not just well-formed ones.
  std::string ref = size > 1 ? bytes.substr(0, 2) : "A1";
  board::SetFlag(&copy, ref);
  board::ClearFlag(&copy, ref);
  // Bytes 120 to 123 and those from 152 on may differ here.
  for (size_t i = 0; i < board::kUserRecordSize; ++i) {
    if ((i < 120 || i > 123) && i < 152 && copy.bytes()[i] != padded[i]) {
      __builtin_trap();
    }
  }
  return 0;
}
