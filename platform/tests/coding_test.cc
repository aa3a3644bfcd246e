// SPDX-License-Identifier: MIT
#include "platform/coding.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/cp437.h"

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

// The journal's format rests on these values: a change to the hash is a
// new format.
TEST(Coding, Hash64IsFixedAndSeesEveryBit) {
  EXPECT_EQ(Hash64("", 0), 0x9353DFC8A195F3E2ull);
  EXPECT_EQ(Hash64("KJ\x04", 3), 0x111DD808A5ADC461ull);
  const std::string text = "The quick brown fox jumps over the lazy dog";
  EXPECT_EQ(Hash64(text.data(), text.size()), 0xAAA22EA621697F0Bull);
  // Every bit flipped, at every length across a word boundary, and a
  // zero byte more, give another hash.
  for (size_t n = 0; n <= 20; ++n) {
    std::string bytes(n, '\0');
    for (size_t i = 0; i < n; ++i) bytes[i] = static_cast<char>(i * 37 + n);
    const uint64_t h = Hash64(bytes.data(), n);
    EXPECT_NE(Hash64((bytes + '\0').data(), n + 1), h) << n;
    for (size_t bit = 0; bit < 8 * n; ++bit) {
      std::string flipped = bytes;
      flipped[bit / 8] = static_cast<char>(flipped[bit / 8] ^ (1 << (bit % 8)));
      EXPECT_NE(Hash64(flipped.data(), n), h) << n << " bit " << bit;
    }
  }
}

// Hashing segments four at a time gives each one's Hash64, for every
// count (the last few one by one) and for a size that is no whole number of
// words.
TEST(Coding, Hash64SegmentsGivesEachSegmentsHash64) {
  std::string bytes(9 * 256, '\0');
  for (size_t i = 0; i < bytes.size(); ++i) {
    bytes[i] = static_cast<char>(i * 131 + i / 7);
  }
  for (size_t segment : {size_t{256}, size_t{24}, size_t{13}}) {
    for (size_t count = 0; count * segment <= bytes.size() && count <= 9;
         ++count) {
      std::vector<uint64_t> hashes(count + 1, 7);
      Hash64Segments(bytes.data(), segment, count, hashes.data());
      for (size_t k = 0; k < count; ++k) {
        EXPECT_EQ(hashes[k], Hash64(bytes.data() + k * segment, segment))
            << segment << " bytes, segment " << k << " of " << count;
      }
      EXPECT_EQ(hashes[count], 7u) << "written past the last segment";
    }
  }
}

// A line is ASCII when no byte of it has its high bit set, wherever in a
// word that byte lies.
TEST(Coding, IsAsciiSeesAHighByteAnywhere) {
  for (size_t n = 0; n <= 19; ++n) {
    std::string line(n, 'a');
    EXPECT_TRUE(IsAscii(line)) << n;
    for (size_t at = 0; at < n; ++at) {
      std::string high = line;
      high[at] = static_cast<char>(0x80);
      EXPECT_FALSE(IsAscii(high)) << n << " at " << at;
    }
  }
}

// Text is printable ASCII when every byte is 32 to 126: each byte value,
// the neighbours of the edges among them, wherever in a word it lies.
TEST(Coding, IsPrintableAsciiSeesEveryOtherByteAnywhere) {
  for (size_t n = 1; n <= 19; ++n) {
    for (size_t at = 0; at < n; ++at) {
      for (int byte = 0; byte < 256; ++byte) {
        std::string text(n, byte % 2 == 0 ? ' ' : '~');
        text[at] = static_cast<char>(byte);
        EXPECT_EQ(IsPrintableAscii(text), byte >= 32 && byte <= 126)
            << n << " at " << at << ": " << byte;
      }
    }
  }
  EXPECT_TRUE(IsPrintableAscii(""));
}

}  // namespace
}  // namespace platform
