// SPDX-License-Identifier: MIT
// The host's Hudson message base: its five files, their record sizes and
// the offsets and limits that posting a notice and checking the base use.
#ifndef BOARD_MESSAGE_BASE_FORMAT_H_
#define BOARD_MESSAGE_BASE_FORMAT_H_

#include <cstddef>
#include <cstdint>

namespace board {

// The five files, in the order a post writes them.
enum MessageBaseFile { kMsgInfo, kMsgTxt, kMsgHdr, kMsgToIdx, kMsgIdx };
inline constexpr int kMessageBaseFiles = 5;
inline constexpr const char* kMessageBaseNames[kMessageBaseFiles] = {
    "MSGINFO.BBS", "MSGTXT.BBS", "MSGHDR.BBS", "MSGTOIDX.BBS", "MSGIDX.BBS"};

inline constexpr uint64_t kInfoRecordSize = 406;  // the totals, one record
inline constexpr uint64_t kTextRecordSize = 256;  // a length byte, 255 places
inline constexpr uint64_t kHeaderRecordSize = 187;
inline constexpr uint64_t kToIndexRecordSize = 36;  // the recipient's name
inline constexpr uint64_t kIndexRecordSize = 3;     // number and board
inline constexpr uint64_t kMessageBaseRecordSizes[kMessageBaseFiles] = {
    kInfoRecordSize, kTextRecordSize, kHeaderRecordSize, kToIndexRecordSize,
    kIndexRecordSize};

// MSGINFO.BBS: signed words of the lowest and highest message number, the
// number of messages, then the count of each of the 200 boards.
inline constexpr size_t kHighestNumberOffset = 2;
inline constexpr size_t kMessageCountOffset = 4;
inline constexpr size_t kBoardCountsOffset = 6;  // board 1's count first
inline constexpr int kBoards = 200;
static_assert(kBoardCountsOffset + 2 * kBoards == kInfoRecordSize);

// MSGHDR.BBS: the message number, and where its text blocks lie.
inline constexpr size_t kHeaderNumberOffset = 0;
inline constexpr size_t kHeaderFirstBlockOffset = 8;
inline constexpr size_t kHeaderBlockCountOffset = 10;
inline constexpr size_t kSubjectPlaces = 72;  // the header's subject field

// The Hudson writers' lock: GoldED+ and FMail lock byte 407 of MSGINFO.BBS,
// the MK-based programs byte 406; a lock of both bytes conflicts with
// either. Both lie just past the totals record.
inline constexpr uint64_t kMessageBaseLockOffset = kInfoRecordSize;
inline constexpr uint64_t kMessageBaseLockLength = 2;
// A text block: its length byte, then this many places.
inline constexpr size_t kTextBlockPlaces = kTextRecordSize - 1;

// Numbers and counts are signed words; a first text block an unsigned one.
inline constexpr int kMaxMessages = 32767;
inline constexpr uint64_t kMaxTextBlock = 65535;

}  // namespace board

#endif  // BOARD_MESSAGE_BASE_FORMAT_H_
