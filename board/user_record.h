// SPDX-License-Identifier: MIT
// The host's 158-byte USERS.BBS record: where each field the board reads or
// writes lies, and the record buffer that decodes them. Only the named
// fields are decoded or changed; every other byte passes through exactly as
// it was read.
#ifndef BOARD_USER_RECORD_H_
#define BOARD_USER_RECORD_H_

#include <array>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "board/fixed_record.h"

namespace board {

inline constexpr size_t kUserRecordSize = 158;

// Offsets from the start of the record; multi-byte fields are little-endian.
inline constexpr size_t kNameLengthOffset = 0;  // 8-bit unsigned
inline constexpr size_t kNameCharsOffset = 1;   // kNameChars places
inline constexpr size_t kNameChars = 35;
// The length byte and the 35 name places, as the message base takes them.
inline constexpr size_t kNameFieldSize = 1 + kNameChars;
inline constexpr size_t kAttributesOffset = 119;  // 8 bits, kAttr...
inline constexpr size_t kFlagSetsOffset = 120;    // A, B, C, D: one byte each
inline constexpr int kFlagSets = 4;
inline constexpr size_t kNetmailCreditOffset = 124;  // 16-bit signed
inline constexpr size_t kSecurityLevelOffset = 132;  // 16-bit signed
// dateSlot, a signed 16-bit word: low byte at 152, high byte at 153.
inline constexpr size_t kDateSlotOffset = 152;
inline constexpr size_t kDateSlotHighOffset = 153;
// recordExpiry, the host's birthday field: 32-bit signed.
inline constexpr size_t kRecordExpiryOffset = 154;
// The expiry, a 32-bit value, is the record's last field.
static_assert(kRecordExpiryOffset + 4 == kUserRecordSize);
static_assert(kNameCharsOffset + kNameChars <= kAttributesOffset);

// Bits of attributes; the board never changes the others.
// The paid levels a grant gives, *1 to *kPaidLevels: each sets its own
// security level, flags and netmail credit.
inline constexpr int kPaidLevels = 5;

inline constexpr uint8_t kAttrDeleted = 0x01;
inline constexpr uint8_t kAttrAnsi = 0x08;
inline constexpr uint8_t kAttrSubscriber = 0x10;

// One flag template per set A, B, C, D: "X" sets, "-" clears, anything else
// (and a missing position) leaves the flag.
using FlagTemplates = std::array<std::string, kFlagSets>;

// high * 256 + low as a signed 16-bit value, widened.
inline int32_t BytesToWord(uint8_t high, uint8_t low) {
  return static_cast<int16_t>(static_cast<uint16_t>(high * 256 + low));
}
// value mod 256 and value div 256; the value must lie in 0 to 65535.
void WordToBytes(int32_t value, uint8_t* high, uint8_t* low);

class UserRecord : public FixedRecord<kUserRecordSize> {
 public:
  using FixedRecord::FixedRecord;

  uint8_t nameLength() const { return Byte(kNameLengthOffset); }
  std::string NameField() const {
    return bytes_.substr(kNameLengthOffset, kNameFieldSize);
  }

  uint8_t attributes() const { return Byte(kAttributesOffset); }
  void set_attributes(uint8_t value) { SetByte(kAttributesOffset, value); }
  bool HasAttribute(uint8_t bit) const { return (attributes() & bit) != 0; }

  // Set 0 to 3 for A to D.
  uint8_t flagSet(int set) const { return Byte(kFlagSetsOffset + set); }
  void set_flagSet(int set, uint8_t value) {
    SetByte(kFlagSetsOffset + set, value);
  }

  int16_t netmailCredit() const { return Signed(kNetmailCreditOffset); }
  void set_netmailCredit(int16_t value) {
    SetWord(kNetmailCreditOffset, static_cast<uint16_t>(value));
  }
  int16_t securityLevel() const { return Signed(kSecurityLevelOffset); }
  void set_securityLevel(int16_t value) {
    SetWord(kSecurityLevelOffset, static_cast<uint16_t>(value));
  }
  // Read with BytesToWord, so a high byte of 0x80 or more gives a negative
  // slot, which names no date record (HasDateSlot).
  int32_t dateSlot() const {
    return BytesToWord(Byte(kDateSlotHighOffset), Byte(kDateSlotOffset));
  }
  void set_dateSlot(int32_t slot);
  int32_t recordExpiry() const { return Signed32(kRecordExpiryOffset); }
  void set_recordExpiry(int32_t day) {
    SetDoubleWord(kRecordExpiryOffset, static_cast<uint32_t>(day));
  }

  // True when dateSlot names a date record: 0 is "no entry yet", and a
  // negative slot is none either and is never used as an offset.
  bool HasDateSlot() const { return dateSlot() > 0; }
};

// The first nameLength characters of the name (all 35 when it is larger).
std::string RecordName(const UserRecord& record);
// The same, in the record's own bytes.
inline std::string_view RecordNameView(const UserRecord& record) {
  const size_t length =
      record.nameLength() < kNameChars ? record.nameLength() : kNameChars;
  return std::string_view(record.bytes()).substr(kNameCharsOffset, length);
}

// The file length divided by 158, an exact half rounded to the even number.
int64_t UserRecordCount(uint64_t file_length);

// A FlagRef names one flag by its first character (set "A" to "D") and its
// last (flag digit "1" to "8"); anything else names no flag.
int TestFlag(const UserRecord& record, const std::string& ref);
void SetFlag(UserRecord* record, const std::string& ref);
void ClearFlag(UserRecord* record, const std::string& ref);

// Applies four flag templates, sets A to D, flags 1 to 8 in that order.
void ApplyFlagTemplates(UserRecord* record, const FlagTemplates& templates);

}  // namespace board

#endif  // BOARD_USER_RECORD_H_
