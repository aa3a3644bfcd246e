// SPDX-License-Identifier: MIT
#include "board/user_record.h"

#include <gtest/gtest.h>

#include "board/tests/user_record_testing.h"

namespace board {
namespace {

using test_support::Named;

// Checks the user record down to its bytes: where fields lie, how words and short records are
// read, how the name is cut and the file's records are counted, and how flags are tested, set and
// cleared. Several tests compare the raw record from bytes() with what the setters were given, so
// a setter that strays into a neighbouring field fails.
TEST(UserRecord, FieldsAreLittleEndianAndOtherBytesPassThrough) {
  std::string bytes(kUserRecordSize, '\0');
  // Multiplying by 7, which is odd, gives all 158 offsets different byte values, so a byte moved
  // to another place is noticed.
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 7);
  UserRecord r(bytes);
  r.set_netmailCredit(-2);
  r.set_securityLevel(300);
  r.set_dateSlot(300);
  r.set_recordExpiry(142869);
  r.set_attributes(0x10);
  r.set_flagSet(3, 0x80);
  const std::string& out = r.bytes();
  EXPECT_EQ(static_cast<uint8_t>(out[124]), 0xFE);
  EXPECT_EQ(static_cast<uint8_t>(out[125]), 0xFF);
  EXPECT_EQ(static_cast<uint8_t>(out[132]), 0x2C);
  EXPECT_EQ(static_cast<uint8_t>(out[133]), 0x01);
  EXPECT_EQ(static_cast<uint8_t>(out[152]), 0x2C);
  EXPECT_EQ(static_cast<uint8_t>(out[153]), 0x01);
  EXPECT_EQ(r.recordExpiry(), 142869);
  EXPECT_EQ(r.netmailCredit(), -2);
  EXPECT_EQ(r.dateSlot(), 300);
  for (size_t i = 0; i < bytes.size(); ++i) {
    // The bytes the setters above own: attributes at 119, flag set D at 123, the credit, the
    // security level, and from 152 to the end the date slot and expiry.
    bool written = i == 119 || i == 123 || (i >= 124 && i < 126) ||
                   (i >= 132 && i < 134) || i >= 152;
    if (!written) {
      EXPECT_EQ(out[i], bytes[i]) << "offset " << i;
    }
  }
}

TEST(UserRecord, ShortRecordReadsAsZeroes) {
  UserRecord r(std::string(10, '\x01'));
  EXPECT_EQ(r.bytes().size(), kUserRecordSize);
  EXPECT_EQ(r.recordExpiry(), 0);
  EXPECT_EQ(r.attributes(), 0);
}

TEST(UserRecord, Words) {
  EXPECT_EQ(BytesToWord(0x01, 0x2C), 300);
  EXPECT_EQ(BytesToWord(0x90, 0x00), -28672);
  uint8_t high, low;
  WordToBytes(300, &high, &low);
  EXPECT_EQ(high, 0x01);
  EXPECT_EQ(low, 0x2C);
  UserRecord r;
  r.set_dateSlot(0);
  std::string bytes = r.bytes();
  // Only the high byte changes: 0x90 * 256 is 36864, and less 65536 that is -28672.
  bytes[153] = '\x90';
  EXPECT_EQ(UserRecord(bytes).dateSlot(), -28672);
}

// 0 is no entry yet; a high byte of 0x80 or more makes the signed word
// negative, which names no date record either.
TEST(UserRecord, HasDateSlot) {
  const struct {
    uint8_t high, low;
    bool has_slot;
  } kCases[] = {{0x00, 0x00, false},
                {0x00, 0x01, true},
                {0x7F, 0xFF, true},
                {0x80, 0x00, false},
                {0xFF, 0xFF, false}};
  for (const auto& c : kCases) {
    std::string bytes(kUserRecordSize, '\0');
    bytes[kDateSlotOffset] = static_cast<char>(c.low);
    bytes[kDateSlotHighOffset] = static_cast<char>(c.high);
    EXPECT_EQ(UserRecord(bytes).HasDateSlot(), c.has_slot)
        << int{c.high} << " " << int{c.low};
  }
}

// The length byte decides where the name ends, not the padding, and 200 is held to the 35 places.
TEST(UserRecord, RecordName) {
  EXPECT_EQ(RecordName(Named("John Smith", 10)), "John Smith");
  EXPECT_EQ(RecordName(Named("John Smith", 4)), "John");
  EXPECT_EQ(RecordName(Named("John Smith", 200)).size(), 35u);
}

// 79 bytes are half a record: 0.5 counts as 0, 1.5 as 2, 3.5 as 4 and 10.5 as 10.
TEST(UserRecord, Count) {
  struct Case {
    uint64_t length;
    int64_t count;
  } cases[] = {
      {0, 0},          {79, 0},       {158, 1},          {1580 + 79, 10},
      {1580 + 80, 11}, {158 + 79, 2}, {158 * 3 + 79, 4}, {158 * 2 + 78, 2}};
  for (const Case& c : cases) {
    EXPECT_EQ(UserRecordCount(c.length), c.count) << c.length;
  }
}

TEST(Flags, Operations) {
  UserRecord r;
  r.set_flagSet(2, 0x81);
  // Flag 3 is bit 0x04, so 0x81 becomes 0x85; clearing flag 1 then takes off 0x01.
  SetFlag(&r, "C3");
  EXPECT_EQ(r.flagSet(2), 0x85);
  ClearFlag(&r, "C1");
  EXPECT_EQ(r.flagSet(2), 0x84);
  EXPECT_EQ(TestFlag(r, "C8"), 1);
  EXPECT_EQ(TestFlag(r, "C1"), 0);
  // Only the first and last characters count.
  SetFlag(&r, "A12");
  EXPECT_EQ(r.flagSet(0), 0x02);
  SetFlag(&r, "D8");
  EXPECT_EQ(r.flagSet(3), 0x80);
}

TEST(Flags, RefsThatNameNoFlagChangeNothing) {
  for (const char* ref : {"", "a1", "E1", "A0", "A9", "AX", "A"}) {
    UserRecord r;
    // 0x5A has bits both set and clear, so a wrong set or a wrong clear would show.
    for (int set = 0; set < 4; ++set) r.set_flagSet(set, 0x5A);
    const std::string before = r.bytes();
    EXPECT_EQ(TestFlag(r, ref), 0) << ref;
    SetFlag(&r, ref);
    ClearFlag(&r, ref);
    EXPECT_EQ(r.bytes(), before) << ref;
  }
}

TEST(Flags, Templates) {
  UserRecord r;
  r.set_flagSet(1, 0x02);
  FlagTemplates t = {"XxX", "X-", "", "-------X"};
  r.set_flagSet(3, 0x7F);
  ApplyFlagTemplates(&r, t);
  // Flags 1 and 3 give 0x01 + 0x04; the lower-case x leaves flag 2 as it was.
  EXPECT_EQ(r.flagSet(0), 0x05);
  EXPECT_EQ(r.flagSet(1), 0x01);
  EXPECT_EQ(r.flagSet(2), 0x00);
  EXPECT_EQ(r.flagSet(3), 0x80);
}

}  // namespace
}  // namespace board
