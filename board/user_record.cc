// SPDX-License-Identifier: MIT
#include "board/user_record.h"

#include "board/record_count.h"

namespace board {

// Division truncates toward zero, so a negative value would not split into the bytes BytesToWord
// joins: -1 would give high 0 and low 0xFF, which reads back as 255. A value of 300 gives 1 and
// 44.
void WordToBytes(int32_t value, uint8_t* high, uint8_t* low) {
  *low = static_cast<uint8_t>(value % 256);
  *high = static_cast<uint8_t>(value / 256);
}

void UserRecord::set_dateSlot(int32_t slot) {
  uint8_t high, low;
  WordToBytes(slot, &high, &low);
  SetByte(kDateSlotOffset, low);
  SetByte(kDateSlotHighOffset, high);
}

std::string RecordName(const UserRecord& record) {
  size_t length = record.nameLength();
  // The length byte can claim up to 255, which would run on into the fields after the name.
  if (length > kNameChars) length = kNameChars;
  return record.bytes().substr(kNameCharsOffset, length);
}

int64_t UserRecordCount(uint64_t file_length) {
  return static_cast<int64_t>(RoundedRecordCount(file_length, kUserRecordSize));
}

namespace {

// The flag byte offset and mask named by ref, or false when it names none.
// A last character other than 1 to 8 would make a mask of several bits or
// none, which would touch the caller's other flags: it names no flag.
bool ResolveFlag(const std::string& ref, int* set, uint8_t* mask) {
  // front() and back() need at least one character.
  if (ref.empty()) return false;
  char letter = ref.front();
  char digit = ref.back();
  // A one-character reference fails here too, since its letter is also taken as the digit.
  if (letter < 'A' || letter > 'D' || digit < '1' || digit > '8') return false;
  *set = letter - 'A';
  *mask = static_cast<uint8_t>(1u << (digit - '1'));
  return true;
}

}  // namespace

int TestFlag(const UserRecord& record, const std::string& ref) {
  int set;
  uint8_t mask;
  if (!ResolveFlag(ref, &set, &mask)) return 0;
  // Dividing by the mask brings the bit down to 1, as 0x80 / 0x80 does for flag 8.
  return (record.flagSet(set) & mask) / mask;
}

void SetFlag(UserRecord* record, const std::string& ref) {
  int set;
  uint8_t mask;
  if (!ResolveFlag(ref, &set, &mask)) return;
  record->set_flagSet(set, record->flagSet(set) | mask);
}

void ClearFlag(UserRecord* record, const std::string& ref) {
  int set;
  uint8_t mask;
  if (!ResolveFlag(ref, &set, &mask)) return;
  record->set_flagSet(set, record->flagSet(set) & static_cast<uint8_t>(~mask));
}

void ApplyFlagTemplates(UserRecord* record, const FlagTemplates& templates) {
  // Each set's flags to set and to clear, applied at once: no flag is in
  // both, so the order of the flags does not matter.
  for (int set = 0; set < kFlagSets; ++set) {
    const std::string& tmpl = templates[set];
    uint8_t on = 0, off = 0;
    for (size_t flag = 0; flag < 8 && flag < tmpl.size(); ++flag) {
      const auto mask = static_cast<uint8_t>(1u << flag);
      if (tmpl[flag] == 'X') {
        on |= mask;
      } else if (tmpl[flag] == '-') {
        off |= mask;
      }
    }
    if ((on | off) == 0) continue;
    record->set_flagSet(
        set, static_cast<uint8_t>((record->flagSet(set) | on) & ~off));
  }
}

}  // namespace board
