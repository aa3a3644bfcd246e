// The host's 158-byte USERS.BBS record. Only the named fields are decoded or
// changed; every other byte passes through exactly as it was read.
#ifndef MAINT_USER_RECORD_H_
#define MAINT_USER_RECORD_H_

#include <cstdint>
#include <cstring>
#include <string>

#include "maint/settings.h"

namespace maint {

inline constexpr size_t kUserRecordSize = 158;
inline constexpr size_t kNameFieldSize = 36;  // length byte and 35 places

inline constexpr uint8_t kAttrDeleted = 0x01;
inline constexpr uint8_t kAttrAnsi = 0x08;
inline constexpr uint8_t kAttrSubscriber = 0x10;

// high * 256 + low as a signed 16-bit value.
int32_t BytesToWord(uint8_t high, uint8_t low);
// value mod 256 and value div 256; the value must lie in 0 to 65535.
void WordToBytes(int32_t value, uint8_t* high, uint8_t* low);

class UserRecord {
 public:
  UserRecord() : bytes_(kUserRecordSize, '\0') {}
  // Missing bytes of a short (partial last) record read as zero.
  explicit UserRecord(const std::string& bytes);

  const std::string& bytes() const { return bytes_; }
  // Takes n bytes as the record (missing bytes read as zero), reusing the
  // buffer.
  void Assign(const char* data, size_t n) {
    if (n >= kUserRecordSize && bytes_.size() == kUserRecordSize) {
      std::memcpy(bytes_.data(), data, kUserRecordSize);  // the common case
      return;
    }
    bytes_.assign(data, n < kUserRecordSize ? n : kUserRecordSize);
    bytes_.resize(kUserRecordSize, '\0');
  }

  uint8_t nameLength() const { return Byte(0); }
  // The length byte and the 35 name places, as the message base wants them.
  std::string NameField() const { return bytes_.substr(0, kNameFieldSize); }

  uint8_t attributes() const { return Byte(119); }
  void set_attributes(uint8_t value) { bytes_[119] = static_cast<char>(value); }
  bool HasAttribute(uint8_t bit) const { return (attributes() & bit) != 0; }

  // Set 0 to 3 for A to D.
  uint8_t flagSet(int set) const { return Byte(120 + set); }
  void set_flagSet(int set, uint8_t value) {
    bytes_[120 + set] = static_cast<char>(value);
  }

  int16_t netmailCredit() const;
  void set_netmailCredit(int16_t value);
  int16_t securityLevel() const;
  void set_securityLevel(int16_t value);
  // Read with BytesToWord: the high byte is at 153.
  int32_t dateSlot() const;
  void set_dateSlot(int32_t slot);
  int32_t recordExpiry() const;
  void set_recordExpiry(int32_t day);

 private:
  uint8_t Byte(size_t offset) const {
    return static_cast<uint8_t>(bytes_[offset]);
  }

  std::string bytes_;
};

// The first nameLength characters of the name (all 35 when it is larger).
std::string RecordName(const UserRecord& record);

// The file length divided by 158, an exact half rounded to the even number.
int64_t UserRecordCount(uint64_t file_length);

// A FlagRef names one flag by its first character (set "A" to "D") and its
// last (flag digit "1" to "8"); anything else names no flag.
int TestFlag(const UserRecord& record, const std::string& ref);
void SetFlag(UserRecord* record, const std::string& ref);
void ClearFlag(UserRecord* record, const std::string& ref);

// Applies four flag templates, sets A to D, flags 1 to 8 in that order.
void ApplyFlagTemplates(UserRecord* record, const FlagTemplates& templates);

}  // namespace maint

#endif  // MAINT_USER_RECORD_H_
