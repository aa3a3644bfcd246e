// SPDX-License-Identifier: MIT
// The records of the host's Hudson message base, each field by its name:
// the totals record of MSGINFO.BBS, a header of MSGHDR.BBS, a record of
// MSGIDX.BBS and of MSGTOIDX.BBS. Words are little-endian; text fields
// are a length byte and their places. Fields the board does not name pass
// through as they were read.
#ifndef BOARD_MESSAGE_RECORDS_H_
#define BOARD_MESSAGE_RECORDS_H_

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "board/fixed_record.h"
#include "board/message_base_format.h"
#include "platform/coding.h"

namespace board {

// The last two decimal digits of value (0 or more) at out.
inline void PutTwoDigits(char* out, int value) {
  out[0] = static_cast<char>('0' + value / 10 % 10);
  out[1] = static_cast<char>('0' + value % 10);
}

// The same text field appended to *out, without a string of its own.
inline void AppendTextField(const std::string& text, size_t places,
                            std::string* out) {
  const size_t length = text.size() < places ? text.size() : places;
  out->push_back(static_cast<char>(length));
  out->append(text, 0, length);
  out->append(places - length, ' ');
}

// MSGINFO.BBS's one record: signed words of the lowest and highest message
// number and the number of messages, then each board's count.
class MessageInfo : public FixedRecord<kInfoRecordSize> {
 public:
  using FixedRecord::FixedRecord;

  int16_t lowest() const { return Signed(kLowestNumberOffset); }
  int16_t highest() const { return Signed(kHighestNumberOffset); }
  void set_highest(int16_t n) { SetWord(kHighestNumberOffset, n); }
  int16_t total() const { return Signed(kMessageCountOffset); }
  void set_total(int16_t n) { SetWord(kMessageCountOffset, n); }
  // Boards 1 to kBoards.
  int16_t boardCount(int board) const { return Signed(BoardOffset(board)); }
  void set_boardCount(int board, int16_t n) { SetWord(BoardOffset(board), n); }

  static constexpr size_t kLowestNumberOffset = 0;
  static constexpr size_t BoardOffset(int board) {
    return kBoardCountsOffset + 2 * static_cast<size_t>(board - 1);
  }
};

// A header of MSGHDR.BBS.
class MessageHeader : public FixedRecord<kHeaderRecordSize> {
 public:
  using FixedRecord::FixedRecord;

  static constexpr size_t kReplyToOffset = 2;
  static constexpr size_t kSeeAlsoOffset = 4;
  static constexpr size_t kTimesReadOffset = 6;
  static constexpr size_t kDestNetOffset = 12;
  static constexpr size_t kDestNodeOffset = 14;
  static constexpr size_t kOrigNetOffset = 16;
  static constexpr size_t kOrigNodeOffset = 18;
  static constexpr size_t kDestZoneOffset = 20;
  static constexpr size_t kOrigZoneOffset = 21;
  static constexpr size_t kCostOffset = 22;
  static constexpr size_t kAttributesOffset = 24;
  static constexpr size_t kNetAttributesOffset = 25;
  static constexpr size_t kBoardOffset = 26;
  static constexpr size_t kPostTimeOffset = 27;  // "hh:mm", 5 places
  static constexpr size_t kPostTimePlaces = 5;
  static constexpr size_t kPostDateOffset = 33;  // "mm-dd-yy", 8 places
  static constexpr size_t kPostDatePlaces = 8;
  static constexpr size_t kWhoToOffset = 42;
  static constexpr size_t kWhoFromOffset = 78;
  static constexpr size_t kNamePlaces = 35;
  static constexpr size_t kNameFieldSize = 1 + kNamePlaces;
  static constexpr size_t kSubjectOffset = 114;
  // The subject is the header's last field.
  static_assert(kSubjectOffset + 1 + kSubjectPlaces == kHeaderRecordSize);

  int16_t number() const { return Signed(kHeaderNumberOffset); }
  void set_number(int16_t n) { SetWord(kHeaderNumberOffset, n); }
  // The first text block, counted from 0, an unsigned word.
  uint16_t firstBlock() const { return Unsigned(kHeaderFirstBlockOffset); }
  void set_firstBlock(uint16_t n) { SetWord(kHeaderFirstBlockOffset, n); }
  int16_t blockCount() const { return Signed(kHeaderBlockCountOffset); }
  void set_blockCount(int16_t n) { SetWord(kHeaderBlockCountOffset, n); }
  void set_destination(uint8_t zone, uint16_t net, uint16_t node) {
    SetByte(kDestZoneOffset, zone);
    SetWord(kDestNetOffset, net);
    SetWord(kDestNodeOffset, node);
  }
  void set_origin(uint8_t zone, uint16_t net, uint16_t node) {
    SetByte(kOrigZoneOffset, zone);
    SetWord(kOrigNetOffset, net);
    SetWord(kOrigNodeOffset, node);
  }
  static constexpr uint8_t kAttrDeleted = 0x01;
  // Set by the host once the recipient has read the message.
  static constexpr uint8_t kAttrReceived = 0x10;

  uint8_t attributes() const { return Byte(kAttributesOffset); }
  void set_attributes(uint8_t a) { SetByte(kAttributesOffset, a); }
  bool deleted() const { return (attributes() & kAttrDeleted) != 0; }
  bool received() const { return (attributes() & kAttrReceived) != 0; }
  void set_netAttributes(uint8_t a) { SetByte(kNetAttributesOffset, a); }
  uint8_t board() const { return Byte(kBoardOffset); }
  void set_board(uint8_t b) { SetByte(kBoardOffset, b); }
  std::string postTime() const {
    return TextAt(kPostTimeOffset, kPostTimePlaces);
  }
  std::string postDate() const {
    return TextAt(kPostDateOffset, kPostDatePlaces);
  }
  std::string whoFrom() const { return TextAt(kWhoFromOffset, kNamePlaces); }
  std::string subject() const { return TextAt(kSubjectOffset, kSubjectPlaces); }
  void set_postTime(const std::string& hh_mm) {
    SetTextField(kPostTimeOffset, kPostTimePlaces, hh_mm.data(), hh_mm.size());
  }
  // hh:mm, each two digits (0 to 99).
  void set_postTime(int hour, int minute) {
    char text[kPostTimePlaces];
    PutTwoDigits(text, hour);
    text[2] = ':';
    PutTwoDigits(text + 3, minute);
    SetTextField(kPostTimeOffset, kPostTimePlaces, text, sizeof text);
  }
  void set_postDate(const std::string& mm_dd_yy) {
    SetTextField(kPostDateOffset, kPostDatePlaces, mm_dd_yy.data(),
                 mm_dd_yy.size());
  }
  // mm-dd-yy, each two digits (0 to 99).
  void set_postDate(int month, int day, int year_in_century) {
    char text[kPostDatePlaces];
    PutTwoDigits(text, month);
    text[2] = '-';
    PutTwoDigits(text + 3, day);
    text[5] = '-';
    PutTwoDigits(text + 6, year_in_century);
    SetTextField(kPostDateOffset, kPostDatePlaces, text, sizeof text);
  }
  // The recipient's name field as the user record holds it (its length
  // byte and 35 places), taken as it is.
  std::string whoToField() const {
    return bytes_.substr(kWhoToOffset, kNameFieldSize);
  }
  void set_whoToField(const std::string& field) {
    bytes_.replace(kWhoToOffset, std::min(field.size(), kNameFieldSize), field,
                   0, kNameFieldSize);
  }
  void set_whoFrom(const std::string& name) {
    SetTextField(kWhoFromOffset, kNamePlaces, name.data(), name.size());
  }
  void set_subject(const std::string& subject) {
    SetTextField(kSubjectOffset, kSubjectPlaces, subject.data(),
                 subject.size());
  }
};

// A record of MSGIDX.BBS: the message's number and its board.
class MessageIndex : public FixedRecord<kIndexRecordSize> {
 public:
  using FixedRecord::FixedRecord;

  static constexpr size_t kNumberOffset = 0;
  static constexpr size_t kBoardOffset = 2;
  // The number the host puts in the index for a deleted message.
  static constexpr uint16_t kDeletedNumber = 0xFFFF;

  int16_t number() const { return Signed(kNumberOffset); }
  void set_number(int16_t n) { SetWord(kNumberOffset, n); }
  uint8_t board() const { return Byte(kBoardOffset); }
  void set_board(uint8_t b) { SetByte(kBoardOffset, b); }
};

// A record of MSGTOIDX.BBS is the header's recipient name field: the
// header's whoToField().

}  // namespace board

#endif  // BOARD_MESSAGE_RECORDS_H_
