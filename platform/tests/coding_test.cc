// SPDX-License-Identifier: MIT
#include "platform/coding.h"

#include <gtest/gtest.h>

namespace platform {
namespace {

TEST(Coding, LittleEndianBothWays) {
  char bytes[4];
  EncodeFixed16(bytes, 0x012C);
  EXPECT_EQ(bytes[0], '\x2C');
  EXPECT_EQ(bytes[1], '\x01');
  EXPECT_EQ(DecodeFixed16(bytes), 300);
  EncodeFixed32(bytes, 142869);  // 0x00022E15
  EXPECT_EQ(std::string(bytes, 4), std::string("\x15\x2E\x02\x00", 4));
  EXPECT_EQ(DecodeFixed32(bytes), 142869u);
  EXPECT_EQ(Fixed32Bytes(142869), std::string(bytes, 4));
}

// The high bit of the last byte is the sign of a signed field.
TEST(Coding, SignedFields) {
  EXPECT_EQ(DecodeSigned16("\xFE\xFF"), -2);
  EXPECT_EQ(DecodeSigned16("\x00\x90"), -28672);
  EXPECT_EQ(DecodeFixed16("\x00\x90"), 0x9000);
  EXPECT_EQ(DecodeSigned32("\xFF\xFF\xFF\xFF"), -1);
  EXPECT_EQ(DecodeSigned32("\x3F\x42\x0F\x00"), 999999);
  EXPECT_EQ(DecodeFixed32("\x00\x00\x00\x80"), 0x80000000u);
}

}  // namespace
}  // namespace platform
