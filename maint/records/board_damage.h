// SPDX-License-Identifier: MIT
// Examines the board's files for damage before anything is written: the
// message base, the date file and the slot counter ALIAS.BBS. The commands
// refuse to run on what these checks find, and `kestrava --check` reports
// it, so both apply exactly the same rules.
#ifndef MAINT_RECORDS_BOARD_DAMAGE_H_
#define MAINT_RECORDS_BOARD_DAMAGE_H_

#include <array>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "board/message_base_format.h"
#include "board/record_file.h"
#include "board/user_record.h"
#include "maint/config/settings.h"
#include "platform/env.h"
#include "platform/first_failure.h"
#include "platform/journal.h"
#include "platform/status.h"

namespace maint {

struct Finding {
  enum class Kind {
    kMissing,     // not there at all (what that means is the command's)
    kNotRegular,  // a directory, FIFO or device where a file belongs
    kDamaged,     // there, but its contents are wrong
  };
  Kind kind = Kind::kDamaged;
  std::string file;     // the path as the program names it
  std::string problem;  // what is wrong, in words

  std::string Message() const { return file + ": " + problem; }
  // The same naming a DOS path where it lies on this machine, as a
  // message to the sysop names every file.
  std::string ShownMessage() const;
};
using Findings = std::vector<Finding>;

// What every header and number index record of the base add up to, as
// the other Hudson writers keep them: a message is live until the deleted
// bit (1) of its attributes is set; the totals count the live ones; a
// deleted message's number index record holds its number or -1 (65535).
struct MessageBaseTally {
  uint64_t live = 0;                               // live headers
  std::array<uint64_t, board::kBoards> onBoard{};  // live, boards 1 to 200
  // The live header with the highest number (a word, as MSGINFO.BBS's).
  uint16_t highestLive = 0;
  uint64_t highestLiveRecord = 0;  // 0 for none
  // Headers whose text lies past MSGTXT.BBS's end, and the first.
  uint64_t textBeyond = 0;
  uint64_t firstTextBeyond = 0;
  std::string textBeyondHeader;
  // Headers with a block count below 0, and the first.
  uint64_t negativeCounts = 0;
  std::string negativeCountHeader;
  uint64_t negativeCountRecord = 0;
  // Live headers whose number an earlier live header has, and the first
  // such pair.
  uint64_t duplicates = 0;
  uint64_t duplicateFirstRecord = 0, duplicateRecord = 0;
  uint16_t duplicateNumber = 0;
  // MSGIDX.BBS records whose number is not their header's, and the first.
  uint64_t indexMismatches = 0;
  uint64_t indexMismatchRecord = 0;
  uint16_t indexNumber = 0, indexHeaderNumber = 0;
};

// What the checks need of the message base: each file's length, the totals
// record and the last header.
struct MessageBaseShape {
  std::array<bool, board::kMessageBaseFiles>
      present{};  // a regular file is there
  std::array<uint64_t, board::kMessageBaseFiles> sizes{};
  std::string info;        // MSGINFO.BBS's first 406 bytes (fewer if short)
  std::string lastHeader;  // MSGHDR.BBS's last whole header, if any
  // Every header read (ReadMessageBaseShape): the totals, numbers and text
  // ranges are checked against them, not only the last header.
  bool tallied = false;
  MessageBaseTally tally;

  uint64_t Records(board::MessageBaseFile file) const {
    return sizes[file] / board::kMessageBaseRecordSizes[file];
  }
};

// The damage in a message base of this shape in `directory` (bbsDirectory):
// a partial record in any file; header and index record counts that
// disagree; a highest message number, total or board count that is
// negative as a signed word (above 32767 as the host may write it); a
// MSGTXT.BBS shorter than the text blocks of the last header. With the
// tally also: a header whose text lies past MSGTXT.BBS's end or whose
// block count is below 0; a highest number below a live header's; totals
// or board counts other than the live headers'; two live headers of one
// number; a number index record that is not its header's number.
Findings CheckMessageBaseShape(const std::string& directory,
                               const MessageBaseShape& shape);

// Reads the shape of the message base in `directory`. Missing files and
// files that are not regular files are findings; read failures are errors.
platform::Status ReadMessageBaseShape(platform::Env* env,
                                      const std::string& directory,
                                      MessageBaseShape* shape,
                                      Findings* findings);

// ReadMessageBaseShape, then CheckMessageBaseShape.
platform::Status InspectMessageBase(platform::Env* env,
                                    const std::string& directory,
                                    Findings* findings,
                                    MessageBaseShape* shape = nullptr);

// What tells whether the message base changed between two looks under its
// lock: each file's length and the totals record. Every post and every
// deletion of the other Hudson writers changes one of them.
struct MessageBaseMark {
  std::array<bool, board::kMessageBaseFiles> present{};
  std::array<uint64_t, board::kMessageBaseFiles> sizes{};
  std::string info;

  bool operator==(const MessageBaseMark&) const = default;
};
platform::Status ReadMessageBaseMark(platform::Env* env,
                                     const std::string& directory,
                                     MessageBaseMark* mark);

// User records are read this many at a time by a pass over the file:
// about 64 KB, which the processor's cache still holds when the records are
// gone over (reads of a quarter of a megabyte were slower, for fewer calls).
inline constexpr int64_t kUserRecordsPerRead = 416;  // 65,728 bytes

// Every record of the user file in order, read-only, as `visit(r, bytes)`
// (the record's bytes as the file holds them: 158, fewer only for a
// partial last record), through a fixed buffer.
template <typename Visit>
platform::Status VisitUserRecords(platform::Env* env, const std::string& path,
                                  Visit visit) {
  board::RecordFile file(board::kUserRecordSize,
                         kUserRecordsPerRead * board::kUserRecordSize,
                         kUserRecordsPerRead);
  RETURN_IF_ERROR(file.Open(env, path, platform::AccessMode::kReadOnly));
  platform::Status s = file.ForEach(visit);
  return platform::FirstFailure({s, file.Close()});
}

// The date slots that the user file's records point at, gathered record by
// record (Add) in one pass over the file.
struct DateSlotUse {
  // Set before the pass: the whole records KESTRAVA.DAT holds.
  int64_t dateRecords = 0;

  int32_t highestSlot = 0;
  int64_t highestSlotRecord = 0;
  // Records whose dateSlot lies beyond the date file's end, and the first.
  int64_t slotsBeyond = 0;
  int64_t firstBeyondRecord = 0;
  int32_t firstBeyondSlot = 0;

  void Add(int64_t record_number, const board::UserRecord& record) {
    AddBytes(record_number, record.bytes().data(), record.bytes().size());
  }
  // The same from the record's bytes (n of them, as VisitUserRecords gives
  // them).
  void AddBytes(int64_t record_number, const char* data, size_t n) {
    if (n >= board::kUserRecordSize) {
      // A whole record: most have no slot, or one within the date file,
      // and in a file of slots handed out in order each is the highest.
      const int32_t slot = board::BytesToWord(
          static_cast<uint8_t>(data[board::kDateSlotHighOffset]),
          static_cast<uint8_t>(data[board::kDateSlotOffset]));
      if (slot <= 0) return;
      if (slot > highestSlot) {
        highestSlot = slot;
        highestSlotRecord = record_number;
        std::memcpy(highest_name_.data(), data, board::kNameFieldSize);
      }
      if (slot <= dateRecords) return;
    }
    Mark(record_number, data, n);
  }

  // The names of the two records kept.
  std::string HighestSlotName() const;
  std::string FirstBeyondName() const;

 private:
  // AddBytes for a partial record, and for a slot beyond the date file
  // (where a whole record's highest slot is already taken).
  void Mark(int64_t record_number, const char* data, size_t n);

  // Their name fields (length byte and 35 places), kept as bytes so that a
  // pass over a large file copies no text.
  std::array<char, board::kNameFieldSize> highest_name_{};
  std::array<char, board::kNameFieldSize> first_beyond_name_{};
};

// KESTRAVA.DAT at `path`, `facts` from LookUpFile: a torn last record, or a
// dateSlot in use beyond its end (`use` gathered with dateRecords set from
// facts.size).
Findings CheckDateFile(const std::string& path,
                       const platform::FileFacts& facts,
                       const DateSlotUse& use);

// ALIAS.BBS at `path`: the next slot it would hand out is already someone's,
// since it holds fewer records than the highest dateSlot in use.
Findings CheckAliasFile(const std::string& path,
                        const platform::FileFacts& facts,
                        const DateSlotUse& use);

// What a file that is there but no regular file is: one finding, or none.
bool CheckRegularFile(const std::string& path, const platform::FileFacts& facts,
                      Findings* findings);

// Up to n bytes of `path` at `offset`, read-only, the file closed again.
platform::Status ReadAtMost(platform::Env* env, const std::string& path,
                            uint64_t offset, size_t n, std::string* bytes);

// Which parts of the board a command is about to write.
struct BoardParts {
  bool messageBase = false;  // it posts notices
  bool dateFile = false;     // it reads and writes dates (external mode)
  bool aliasFile = false;    // it hands out date slots (external mode)
};

// Examines the parts and refuses, with Status::BoardStopped naming the
// file and what is wrong, on any damage or a file that is not a regular
// file. A missing file is left to the command, as before.
platform::Status RefuseDamagedBoard(platform::Env* env,
                                    const Settings& settings,
                                    const std::string& user_file_path,
                                    const BoardParts& parts);

// The message base checks for a post about to be written (under the
// message base lock): `sizes` are the five files' lengths and `info` the
// totals record as the post read them; only the last header is read here,
// as the change sees it.
platform::Status RefuseDamagedMessageBase(
    platform::Journal* change, const std::string& directory,
    const std::array<uint64_t, board::kMessageBaseFiles>& sizes,
    const std::string& info);

// The whole message base examined for a change about to post (under the
// message base lock): Status::BoardStopped "Message not posted: " and the
// first problem. A missing file is left to the post.
platform::Status RefuseDamagedMessageBase(platform::Env* env,
                                          const std::string& directory);

}  // namespace maint

#endif  // MAINT_RECORDS_BOARD_DAMAGE_H_
