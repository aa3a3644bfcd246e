// SPDX-License-Identifier: MIT
#include "board/message_records.h"

#include <gtest/gtest.h>

#include <string>

namespace board {
namespace {

// Each named field lands where the host reads it, and the bytes of fields
// left unnamed pass through.
TEST(MessageHeader, FieldsLieWhereTheHostReadsThem) {
  // The filler 0x77 makes any byte that a setter should have left alone visible below.
  std::string bytes(kHeaderRecordSize, '\x77');
  MessageHeader h(bytes);
  h.set_number(-2);
  h.set_firstBlock(65535);
  h.set_blockCount(3);
  h.set_destination(1, 0x0102, 0x0304);
  h.set_origin(2, 0x0506, 0x0708);
  h.set_attributes(0x48);
  h.set_board(7);
  h.set_postTime("14:05");
  h.set_postDate("03-03-93");
  // This setter takes the whole 36-byte field, its length byte included, and keeps the 'z' bytes
  // past the name; set_whoFrom takes just the name and builds the field.
  h.set_whoToField(std::string("\x03"
                               "Ann") +
                   std::string(32, 'z'));
  h.set_whoFrom("Mara Quill");
  h.set_subject(std::string(80, 's'));
  const std::string& out = h.bytes();
  ASSERT_EQ(out.size(), 187u);
  EXPECT_EQ(out.substr(0, 2), "\xFE\xFF");
  EXPECT_EQ(out.substr(2, 6), std::string(6, '\x77'));  // replies, reads
  // The explicit size keeps the zero byte, which would otherwise end the literal.
  EXPECT_EQ(out.substr(8, 4), std::string("\xFF\xFF\x03\x00", 4));
  // Each word is stored low byte first, destination before origin; the first arguments, 1 and 2,
  // follow together as single bytes.
  EXPECT_EQ(out.substr(12, 10),
            std::string("\x02\x01\x04\x03\x06\x05\x08\x07\x01\x02", 10));
  EXPECT_EQ(out.substr(22, 2), "\x77\x77");  // the cost
  // Byte 25, between the attributes and the board, keeps its filler.
  EXPECT_EQ(out.substr(24, 3), std::string("\x48\x77\x07", 3));
  // The length byte is a literal of its own, since a hex escape would also take in the digits that
  // follow it.
  EXPECT_EQ(out.substr(27, 6),
            "\x05"
            "14:05");
  EXPECT_EQ(out.substr(33, 9),
            "\x08"
            "03-03-93");
  EXPECT_EQ(out.substr(42, 4),
            "\x03"
            "Ann");
  EXPECT_EQ(out.substr(78, 11),
            "\x0A"
            "Mara Quill");
  // The name ends at byte 88, and blanks fill its 35 places up to the subject at 114.
  EXPECT_EQ(out.substr(89, 25), std::string(25, ' '));
  // The 80 characters are cut to 72, and the length byte says 72 (0x48) too.
  EXPECT_EQ(out.substr(114, 73), "\x48" + std::string(72, 's'));
  EXPECT_EQ(h.number(), -2);
  EXPECT_EQ(h.firstBlock(), 65535);
  EXPECT_EQ(h.blockCount(), 3);
  EXPECT_EQ(h.whoToField(), out.substr(42, 36));
  EXPECT_EQ(MessageHeader("\x05").number(), 5);  // a short header: zeroes
}

TEST(MessageInfo, TotalsAndEachBoardsCount) {
  MessageInfo info;
  info.set_highest(300);
  info.set_total(-1);
  info.set_boardCount(1, 2);
  info.set_boardCount(200, 0x0405);
  const std::string& out = info.bytes();
  ASSERT_EQ(out.size(), 406u);
  // The highest number, 300, is 0x012C, stored as 2C 01 after the unset first word; board 1's
  // count starts at byte 6.
  EXPECT_EQ(out.substr(0, 8),
            std::string("\x00\x00\x2C\x01\xFF\xFF\x02\x00", 8));
  // Board 200's count lies at 6 + 2 * 199 = 404, the last word of the 406 bytes.
  EXPECT_EQ(out.substr(404, 2), "\x05\x04");
  EXPECT_EQ(info.total(), -1);
  EXPECT_EQ(info.boardCount(200), 0x0405);
}

TEST(MessageIndex, NumberThenBoard) {
  MessageIndex index;
  index.set_number(0x0201);
  index.set_board(9);
  EXPECT_EQ(index.bytes(), "\x01\x02\x09");
  // A text field is cut to its places, or padded with blanks.
  std::string fields;
  AppendTextField("too long", 3, &fields);
  AppendTextField("ab", 4, &fields);
  // The length byte counts the text without its padding: 2 for "ab" in 4 places.
  EXPECT_EQ(fields,
            "\x03"
            "too"
            "\x02"
            "ab  ");
}

}  // namespace
}  // namespace board
