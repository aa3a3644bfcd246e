// Decoding and re-encoding a user record changes no byte, and writing the
// named fields touches no other byte.
#include <cstddef>
#include <cstdint>
#include <string>

#include "maint/user_record.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string bytes(reinterpret_cast<const char*>(data), size);
  maint::UserRecord record(bytes);
  std::string padded = bytes.substr(0, maint::kUserRecordSize);
  padded.resize(maint::kUserRecordSize, '\0');
  if (record.bytes() != padded) __builtin_trap();
  (void)maint::RecordName(record);
  maint::UserRecord copy = record;
  copy.set_netmailCredit(record.netmailCredit());
  copy.set_securityLevel(record.securityLevel());
  copy.set_recordExpiry(record.recordExpiry());
  copy.set_attributes(record.attributes());
  if (record.dateSlot() >= 0) copy.set_dateSlot(record.dateSlot());
  if (record.dateSlot() >= 0 && copy.bytes() != record.bytes()) {
    __builtin_trap();
  }
  std::string ref = size > 1 ? bytes.substr(0, 2) : "A1";
  maint::SetFlag(&copy, ref);
  maint::ClearFlag(&copy, ref);
  for (size_t i = 0; i < maint::kUserRecordSize; ++i) {
    if ((i < 120 || i > 123) && i < 152 && copy.bytes()[i] != padded[i]) {
      __builtin_trap();
    }
  }
  return 0;
}
