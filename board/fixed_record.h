// SPDX-License-Identifier: MIT
// A record of one of the host's files of fixed-size records, as a buffer
// that decodes its fields by offset: words are little-endian, text fields
// a length byte and their places. Bytes no field names pass through as
// they were read.
#ifndef BOARD_FIXED_RECORD_H_
#define BOARD_FIXED_RECORD_H_

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "platform/coding.h"

namespace board {

// A record buffer of a fixed size: a short record reads with its missing
// bytes as zero.
template <uint64_t kSize>
class FixedRecord {
 public:
  FixedRecord() : bytes_(kSize, '\0') {}
  explicit FixedRecord(const std::string& bytes) : bytes_(bytes) {
    bytes_.resize(kSize, '\0');
  }
  const std::string& bytes() const { return bytes_; }
  // Takes n bytes as the record (missing bytes read as zero), reusing
  // the buffer. Kept out of line: inlined into a caller's loop, GCC copies
  // the record with `rep movsb`, whose start costs more than the copy.
  [[gnu::noinline]] void Assign(const char* data, size_t n) {
    if (n >= kSize && bytes_.size() == kSize) {
      std::memcpy(bytes_.data(), data, kSize);  // the common case
      return;
    }
    bytes_.assign(data, n < kSize ? n : kSize);
    bytes_.resize(kSize, '\0');
  }

 protected:
  int16_t Signed(size_t offset) const {
    return platform::DecodeSigned16(bytes_.data() + offset);
  }
  uint16_t Unsigned(size_t offset) const {
    return platform::DecodeFixed16(bytes_.data() + offset);
  }
  void SetWord(size_t offset, uint16_t value) {
    platform::EncodeFixed16(bytes_.data() + offset, value);
  }
  int32_t Signed32(size_t offset) const {
    return platform::DecodeSigned32(bytes_.data() + offset);
  }
  void SetDoubleWord(size_t offset, uint32_t value) {
    platform::EncodeFixed32(bytes_.data() + offset, value);
  }
  uint8_t Byte(size_t offset) const {
    return static_cast<uint8_t>(bytes_[offset]);
  }
  void SetByte(size_t offset, uint8_t value) {
    bytes_[offset] = static_cast<char>(value);
  }
  // A text field's text: as many characters as its length byte says, at
  // most its places.
  std::string TextAt(size_t offset, size_t places) const {
    const size_t length = std::min<size_t>(Byte(offset), places);
    return bytes_.substr(offset + 1, length);
  }
  void SetField(size_t offset, const std::string& field) {
    bytes_.replace(offset, field.size(), field);
  }
  // A text field (length byte, places padded with blanks) written in
  // place; a longer text is cut.
  void SetTextField(size_t offset, size_t places, const char* text, size_t n) {
    const size_t length = n < places ? n : places;
    // In place: the record's size never changes.
    char* field = bytes_.data() + offset;
    field[0] = static_cast<char>(length);
    std::memcpy(field + 1, text, length);
    std::memset(field + 1 + length, ' ', places - length);
  }

  std::string bytes_;
};

}  // namespace board

#endif  // BOARD_FIXED_RECORD_H_
