// SPDX-License-Identifier: MIT
#include "maint/records/board_damage.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <string_view>

#include "board/date_file.h"
#include "board/file_names.h"
#include "board/message_records.h"
#include "board/record_count.h"
#include "board/record_file.h"
#include "maint/records/ele_user_file.h"
#include "platform/first_failure.h"
#include "platform/working_directory.h"

namespace maint {

// Checks the host's message base, date file and alias file for damage and turns what it finds into
// Findings, each a file and a problem in words. ReadMessageBaseShape gathers sizes, totals and a
// tally of the headers into a MessageBaseShape, and CheckMessageBaseShape judges that shape
// without touching the disk. For the date and alias files, DateSlotUse first collects the slots in
// use from the user records, and CheckDateFile and CheckAliasFile then compare it with the file
// sizes. The Refuse functions run these checks and return BoardStopped for damage, but not for a
// file that is merely missing.
std::string Finding::ShownMessage() const {
  return platform::ShownPath(file) + ": " + problem;
}

using board::kMsgToIdx;

using board::kMessageBaseFiles;
using board::kMessageBaseNames;
using board::kMessageBaseRecordSizes;
using board::kMsgHdr;
using board::kMsgIdx;
using board::kMsgInfo;
using board::kMsgTxt;
using board::MessageBaseFile;
using board::UserRecord;

using board::kAliasRecordSize;
using board::kDateRecordSize;
using board::kUserRecordSize;
using board::RecordName;
using board::UserRecordCount;
using platform::Status;

namespace {

using board::kBoards;

// How many boards a finding names before it only counts the rest.
constexpr size_t kBoardsNamed = 5;
Finding Damaged(const std::string& file, std::string problem) {
  return Finding{Finding::Kind::kDamaged, file, std::move(problem)};
}

std::string Plural(uint64_t n, const std::string& one,
                   const std::string& many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

// ", and 2 more headers use blocks past its end": the others of a kind
// after the first one named, in words; empty when there are none.
std::string AndMore(uint64_t others, const std::string& one,
                    const std::string& many, const std::string& rest) {
  // Callers pass their count less one, and only after testing that the count is above 0; an
  // unsigned 0 less one would wrap to a huge number of others.
  if (others == 0) return "";
  return ", and " + Plural(others, one, many) + rest;
}

// "1, 2, 3, 4, 5 and 2 more": the first kBoardsNamed of the boards.
std::string NamedBoards(const std::vector<int>& boards) {
  std::string named;
  for (size_t i = 0; i < boards.size() && i < kBoardsNamed; ++i) {
    named += (i == 0 ? "" : ", ") + std::to_string(boards[i]);
  }
  if (boards.size() > kBoardsNamed) {
    named += " and " + std::to_string(boards.size() - kBoardsNamed) + " more";
  }
  return named;
}

// Compares sizes only. An empty file passes, as 0 is a multiple of every record size, except for
// MSGINFO, which must hold its one record.
void CheckPartialRecords(const std::string& directory,
                         const MessageBaseShape& shape, Findings* findings) {
  for (int f = 0; f < kMessageBaseFiles; ++f) {
    if (!shape.present[f]) continue;
    const std::string path = directory + kMessageBaseNames[f];
    const uint64_t size = shape.sizes[f];
    const uint64_t record = kMessageBaseRecordSizes[f];
    // The short MSGINFO gets its own wording. One that is too long falls through to the remainder
    // test: 500 bytes leave 94 after the 406-byte record and are reported as a partial record.
    if (f == kMsgInfo && size < record) {
      findings->push_back(
          Damaged(path, "is " + Plural(size, "byte", "bytes") +
                            " long, shorter than its one 406-byte record"));
    } else if (size % record != 0) {
      findings->push_back(Damaged(
          path, "ends in a partial record: its " + std::to_string(size) +
                    " bytes are not a whole number of " +
                    std::to_string(record) + "-byte records"));
    }
  }
}

// Both index files are compared with the headers, each with a finding of its own. Without a header
// file there is nothing to compare with, so the check is skipped; an absent index is skipped too,
// as its absence is already a finding of ReadMessageBaseShape.
void CheckRecordCounts(const std::string& directory,
                       const MessageBaseShape& shape, Findings* findings) {
  if (!shape.present[kMsgHdr]) return;
  const uint64_t headers = shape.Records(kMsgHdr);
  for (MessageBaseFile index : {kMsgToIdx, kMsgIdx}) {
    if (!shape.present[index] || shape.Records(index) == headers) continue;
    findings->push_back(Damaged(
        directory + kMessageBaseNames[index],
        "holds " + Plural(shape.Records(index), "record", "records") +
            ", but MSGHDR.BBS holds " + Plural(headers, "header", "headers") +
            ": the files of the message base disagree"));
  }
}

void CheckTotals(const std::string& directory, const MessageBaseShape& shape,
                 Findings* findings) {
  // A short record cannot be decoded, and CheckPartialRecords has already reported a short file,
  // so the check leaves without a second finding.
  if (!shape.present[kMsgInfo] ||
      shape.info.size() < kMessageBaseRecordSizes[kMsgInfo]) {
    return;
  }
  const std::string path = directory + kMessageBaseNames[kMsgInfo];
  const board::MessageInfo info(shape.info);
  // A signed word above 32767 as the host may have written it, which reads
  // as negative: a number no post can count on from.
  const struct {
    int16_t value;
    const char* what;
  } totals[] = {{info.highest(), "the highest message number"},
                {info.total(), "the number of messages"}};
  // The cast back to unsigned shows the value as it stands in the file: a word that reads as -1 is
  // reported as 65535.
  for (const auto& total : totals) {
    if (total.value < 0) {
      findings->push_back(
          Damaged(path, std::string(total.what) + " is " +
                            std::to_string(static_cast<uint16_t>(total.value)) +
                            ", above 32767"));
    }
  }
  std::vector<int> boards;
  for (int board = 1; board <= kBoards; ++board) {
    if (info.boardCount(board) < 0) {
      boards.push_back(board);
    }
  }
  if (boards.empty()) return;
  // One bad board is reported with its value. Several share a single finding that names the first
  // few boards and leaves their values out.
  if (boards.size() == 1) {
    const uint16_t value = static_cast<uint16_t>(info.boardCount(boards[0]));
    findings->push_back(Damaged(
        path, "the message count of board " + std::to_string(boards[0]) +
                  " is " + std::to_string(value) + ", above 32767"));
    return;
  }
  const std::string named = NamedBoards(boards);
  findings->push_back(Damaged(
      path, "the message counts of boards " + named + " are above 32767"));
}

void CheckLastHeaderText(const std::string& directory,
                         const MessageBaseShape& shape, Findings* findings) {
  if (!shape.present[kMsgHdr] || !shape.present[kMsgTxt] ||
      shape.lastHeader.size() != kMessageBaseRecordSizes[kMsgHdr]) {
    return;
  }
  const board::MessageHeader last(shape.lastHeader);
  const uint64_t first = last.firstBlock();
  const int16_t count = last.blockCount();
  const uint64_t blocks =
      board::RoundedRecordCount(shape.sizes[kMsgTxt], board::kTextRecordSize);
  // Blocks count from 0, so a text may end exactly at the block count. With 100 blocks, a text of
  // 3 blocks from block 97 ends at 99 and passes, while one from block 98 needs block 100 and is a
  // finding. Testing the count first keeps a negative one out of the unsigned sum.
  if (count <= 0 || first + count <= blocks) return;
  const int16_t number = last.number();
  findings->push_back(
      Damaged(directory + kMessageBaseNames[kMsgTxt],
              "holds " + Plural(blocks, "text block", "text blocks") +
                  ", but the last header (message " + std::to_string(number) +
                  ") uses blocks " + std::to_string(first) + " to " +
                  std::to_string(first + count - 1) +
                  ": a new notice would be written over its text"));
}

// Headers are read this many at a time.
constexpr uint64_t kHeadersPerRead = 1024;  // 191,488 bytes

// Records count from 1, so the record equal to the header count is the last one. The header's
// bytes are passed in because the message number is decoded from them.
std::string HeaderName(uint64_t record, uint64_t headers,
                       const std::string& header) {
  const int16_t number = board::MessageHeader(header).number();
  return std::string(record == headers ? "the last header"
                                       : "header " + std::to_string(record)) +
         " (message " + std::to_string(number) + ")";
}

// A message number as the host shows it: a signed word.
std::string Number(uint16_t number) {
  return std::to_string(static_cast<int16_t>(number));
}

// Reports what TallyMessageBase noted about block ranges: the first header of each kind in detail,
// the others as a number. The tally keeps that first header's bytes, so nothing is read again
// here.
void CheckTextRanges(const std::string& directory,
                     const MessageBaseShape& shape, Findings* findings) {
  const MessageBaseTally& t = shape.tally;
  const uint64_t headers = shape.Records(kMsgHdr);
  const std::string& header = t.textBeyondHeader;
  if (t.textBeyond > 0) {
    const board::MessageHeader beyond(header);
    const uint64_t first = beyond.firstBlock();
    // The tally counts a header as beyond the end only when its block count is above 0, so the
    // cast to unsigned does not change the value.
    const uint64_t count = static_cast<uint16_t>(beyond.blockCount());
    const uint64_t blocks =
        board::RoundedRecordCount(shape.sizes[kMsgTxt], board::kTextRecordSize);
    const std::string more =
        AndMore(t.textBeyond - 1, "more header uses", "more headers use",
                " blocks past its end");
    findings->push_back(Damaged(
        directory + kMessageBaseNames[kMsgTxt],
        "holds " + Plural(blocks, "text block", "text blocks") + ", but " +
            HeaderName(t.firstTextBeyond, headers, header) + " uses blocks " +
            std::to_string(first) + " to " + std::to_string(first + count - 1) +
            more + ": a new notice would be written over its text"));
  }
  if (t.negativeCounts > 0) {
    const std::string& h = t.negativeCountHeader;
    const std::string more = AndMore(t.negativeCounts - 1, "more header has",
                                     "more headers have", " one below 0");
    findings->push_back(Damaged(
        directory + kMessageBaseNames[kMsgHdr],
        HeaderName(t.negativeCountRecord, headers, h) +
            " has a block count of " +
            std::to_string(board::MessageHeader(h).blockCount()) + more));
  }
}

// The totals against the live headers. A total above 32767 has a finding
// of its own already.
void CheckTotalsAgainstHeaders(const std::string& directory,
                               const MessageBaseShape& shape,
                               Findings* findings) {
  if (shape.info.size() < kMessageBaseRecordSizes[kMsgInfo]) return;
  const MessageBaseTally& t = shape.tally;
  const std::string path = directory + kMessageBaseNames[kMsgInfo];
  const board::MessageInfo info(shape.info);
  const uint16_t highest = static_cast<uint16_t>(info.highest());
  // Only a highest number that is too low is damage. If it is 120 and the highest live message is
  // 118, posting can go on from 120; if a live message is 125, new notices would run into it. A
  // highestLiveRecord of 0 means that no header is live, so there is nothing to compare.
  if (highest <= board::kMaxMessages && t.highestLiveRecord > 0 &&
      t.highestLive > highest) {
    findings->push_back(
        Damaged(path, "the highest message number is " +
                          std::to_string(highest) + ", but MSGHDR.BBS header " +
                          std::to_string(t.highestLiveRecord) + " is message " +
                          Number(t.highestLive) +
                          ": a new notice would take a number already in use"));
  }
  const uint16_t total = static_cast<uint16_t>(info.total());
  if (total <= 32767 && total != t.live) {
    findings->push_back(
        Damaged(path, "the number of messages is " + std::to_string(total) +
                          ", but MSGHDR.BBS holds " +
                          Plural(t.live, "live (not deleted) header",
                                 "live (not deleted) headers")));
  }
  std::vector<int> boards;
  for (int board = 1; board <= kBoards; ++board) {
    const uint16_t count = static_cast<uint16_t>(info.boardCount(board));
    if (count <= 32767 && count != t.onBoard[board - 1]) {
      boards.push_back(board);
    }
  }
  if (boards.empty()) return;
  // Used for the first differing board only, as an example of the difference, such as "12 counted,
  // 10 live".
  const auto counted = [&](int board) {
    return std::to_string(static_cast<uint16_t>(info.boardCount(board))) +
           " counted, " + std::to_string(t.onBoard[board - 1]) + " live";
  };
  if (boards.size() == 1) {
    const int board = boards[0];
    findings->push_back(Damaged(
        path,
        "the message count of board " + std::to_string(board) + " is " +
            std::to_string(static_cast<uint16_t>(info.boardCount(board))) +
            ", but MSGHDR.BBS holds " +
            Plural(t.onBoard[board - 1], "live header", "live headers") +
            " on it"));
    return;
  }
  const std::string named = NamedBoards(boards);
  findings->push_back(Damaged(
      path, "the message counts of boards " + named +
                " differ from the live headers MSGHDR.BBS holds on them "
                "(board " +
                std::to_string(boards[0]) + ": " + counted(boards[0]) + ")"));
}

void CheckNumbers(const std::string& directory, const MessageBaseShape& shape,
                  Findings* findings) {
  const MessageBaseTally& t = shape.tally;
  // Each repeat after the first holder of a number counts once. If live headers 3, 9 and 12 are
  // all message 7, duplicates is 2: the finding names headers 3 and 9 and adds that 1 more live
  // header repeats a number.
  if (t.duplicates > 0) {
    const std::string more =
        AndMore(t.duplicates - 1, "more live header repeats",
                "more live headers repeat", " a number");
    findings->push_back(
        Damaged(directory + kMessageBaseNames[kMsgHdr],
                "headers " + std::to_string(t.duplicateFirstRecord) + " and " +
                    std::to_string(t.duplicateRecord) + " are both message " +
                    Number(t.duplicateNumber) + more));
  }
  if (t.indexMismatches > 0) {
    const std::string more =
        AndMore(t.indexMismatches - 1, "more record differs",
                "more records differ", " from its header");
    findings->push_back(Damaged(
        directory + kMessageBaseNames[kMsgIdx],
        "record " + std::to_string(t.indexMismatchRecord) +
            " holds message number " + Number(t.indexNumber) +
            ", but MSGHDR.BBS header " + std::to_string(t.indexMismatchRecord) +
            " is message " + Number(t.indexHeaderNumber) + more));
  }
}

// Bytes of user data that go into a message: control codes and the codes
// a terminal takes as controls are shown as "?".
std::string Printable(const std::string& text) {
  std::string out = text;
  for (char& c : out) {
    // Where char is signed, bytes from 128 up are negative and would all pass for control codes
    // below 32. Read as unsigned, those from 160 up are kept.
    const unsigned char u = static_cast<unsigned char>(c);
    if (u < 32 || u == 127 || (u >= 128 && u < 160)) c = '?';
  }
  return out;
}

}  // namespace

// Reads up to n bytes from offset in a file opened just for this call. Callers that need a full
// record check the length of what came back.
Status ReadAtMost(platform::Env* env, const std::string& path, uint64_t offset,
                  size_t n, std::string* bytes) {
  std::unique_ptr<platform::RandomAccessFile> file;
  RETURN_IF_ERROR(
      env->OpenRandomAccess(path, platform::AccessMode::kReadOnly, &file));
  Status s = file->ReadAt(offset, n, bytes);
  // The file is closed before either status is looked at, so a failed read does not skip the
  // close. If both fail, the read's failure is the one returned.
  Status c = file->Close();
  RETURN_IF_ERROR(s);
  return c;
}

// Returns true only for an existing regular file; otherwise it adds one finding and the caller
// skips its checks of the contents. The two kinds must stay apart, because the Refuse functions
// pass over kMissing but stop on kNotRegular.
bool CheckRegularFile(const std::string& path, const platform::FileFacts& facts,
                      Findings* findings) {
  if (!facts.exists) {
    findings->push_back(Finding{Finding::Kind::kMissing, path, "not found"});
    return false;
  }
  if (!facts.regular) {
    findings->push_back(Finding{Finding::Kind::kNotRegular, path,
                                facts.kind + ", not a regular file"});
    return false;
  }
  return true;
}

// The order of the checks matters: the Refuse functions show the text of the first finding that
// counts, so an earlier check decides which problem the user reads. The first three checks need
// only sizes and totals and run for every shape.
Findings CheckMessageBaseShape(const std::string& directory,
                               const MessageBaseShape& shape) {
  Findings findings;
  CheckPartialRecords(directory, shape, &findings);
  CheckRecordCounts(directory, shape, &findings);
  CheckTotals(directory, shape, &findings);
  // Without a tally the fields that the later checks read were never filled, and comparing the
  // totals with them would report false differences. With one, CheckTextRanges covers the last
  // header as well, so CheckLastHeaderText is not run too.
  if (!shape.tallied) {
    CheckLastHeaderText(directory, shape, &findings);
    return findings;
  }
  CheckTextRanges(directory, shape, &findings);
  CheckTotalsAgainstHeaders(directory, shape, &findings);
  CheckNumbers(directory, shape, &findings);
  return findings;
}

namespace {

// Reads every whole header, and the number index beside it, into
// shape->tally, a bounded number of records at a time.
Status TallyMessageBase(platform::Env* env, const std::string& directory,
                        MessageBaseShape* shape) {
  MessageBaseTally& t = shape->tally;
  const uint64_t headers = shape->Records(kMsgHdr);
  // With no index file this is 0, and no record is compared below. An index shorter than the
  // headers is compared as far as it goes; CheckRecordCounts reports the difference in length.
  const uint64_t indexed =
      shape->present[kMsgIdx] ? shape->Records(kMsgIdx) : 0;
  const uint64_t blocks =
      board::RoundedRecordCount(shape->sizes[kMsgTxt], board::kTextRecordSize);
  const uint64_t header_size = kMessageBaseRecordSizes[kMsgHdr];
  const uint64_t index_size = kMessageBaseRecordSizes[kMsgIdx];
  board::RecordFile header_file(header_size, kHeadersPerRead * header_size,
                                kHeadersPerRead);
  board::RecordFile index_file(index_size, kHeadersPerRead * index_size,
                               kHeadersPerRead);
  RETURN_IF_ERROR(header_file.Open(env, directory + kMessageBaseNames[kMsgHdr],
                                   platform::AccessMode::kReadOnly));
  // A failure to open the index is kept in s instead of being returned here. The loop then does
  // not start, and the header file that is already open still reaches its Close.
  Status s;
  if (indexed > 0) {
    s = index_file.Open(env, directory + kMessageBaseNames[kMsgIdx],
                        platform::AccessMode::kReadOnly);
  }
  // The first live header of each number, counted from 1 (none to keep for
  // an empty base: a quarter of a megabyte of zeroes less).
  std::vector<uint32_t> first_with(headers > 0 ? 65536 : 0, 0);
  board::MessageHeader header;
  board::MessageIndex index;
  // Only whole records are tallied; a file that has become shorter since
  // its length was taken reads short.
  const auto read_whole = [](board::RecordFile* file, uint64_t record,
                             uint64_t size, std::string_view* bytes) {
    Status read = file->Read(static_cast<int64_t>(record), bytes);
    // A short record becomes an error, not a finding: the file changed while it was being read, so
    // the figures gathered so far no longer describe one state of it.
    if (read.ok() && bytes->size() < size) {
      read = Status::IOError("short read from", file->path(), 0);
    }
    return read;
  };
  for (uint64_t record = 1; s.ok() && record <= headers; ++record) {
    std::string_view h;
    s = read_whole(&header_file, record, header_size, &h);
    std::string_view in;
    const bool in_indexed = record <= indexed;
    if (s.ok() && in_indexed) {
      s = read_whole(&index_file, record, index_size, &in);
    }
    if (!s.ok()) break;
    header.Assign(h.data(), header_size);
    const uint16_t number = static_cast<uint16_t>(header.number());
    const uint64_t first_block = header.firstBlock();
    const int16_t count = header.blockCount();
    const bool live = !header.deleted();
    // Deleted headers take part in the block checks and the index check too; only the part after
    // the test of live is limited to live ones. A negative count is sorted out first, because the
    // cast to unsigned in the next test would make it enormous.
    if (count < 0) {
      // The increment gives the old value, so the details are stored for the first such header
      // only, while the counter goes on for the rest.
      if (t.negativeCounts++ == 0) {
        t.negativeCountRecord = record;
        t.negativeCountHeader.assign(h);
      }
    } else if (count > 0 && shape->present[kMsgTxt] &&
               first_block + static_cast<uint64_t>(count) > blocks) {
      if (t.textBeyond++ == 0) {
        t.firstTextBeyond = record;
        t.textBeyondHeader.assign(h);
      }
    }
    if (in_indexed) {
      index.Assign(in.data(), index_size);
      const uint16_t in_index = static_cast<uint16_t>(index.number());
      // A deleted header may have either its own number or kDeletedNumber in the index; a live one
      // must have its own number. The increment stands last in the condition, so it runs only for
      // a real mismatch.
      if (in_index != number &&
          (live || in_index != board::MessageIndex::kDeletedNumber) &&
          t.indexMismatches++ == 0) {
        t.indexMismatchRecord = record;
        t.indexNumber = in_index;
        t.indexHeaderNumber = number;
      }
    }
    if (!live) continue;
    ++t.live;
    const int board = header.board();
    // A live header with a board number outside 1 to kBoards still counts in the total but on no
    // board; without the range test it would write outside onBoard.
    if (board >= 1 && board <= kBoards) ++t.onBoard[board - 1];
    // A record of 0 marks that no live header has been seen yet, so a first live message numbered
    // 0 is still taken. Numbers compare as unsigned, and on a tie the earlier record stays.
    if (t.highestLiveRecord == 0 || number > t.highestLive) {
      t.highestLive = number;
      t.highestLiveRecord = record;
    }
    // Records count from 1, so 0 can mean that the number is new. The number is a 16-bit word,
    // which keeps it within the 65536 entries.
    if (first_with[number] == 0) {
      first_with[number] = static_cast<uint32_t>(record);
    } else if (t.duplicates++ == 0) {
      t.duplicateFirstRecord = first_with[number];
      t.duplicateRecord = record;
      t.duplicateNumber = number;
    }
  }
  // Both files are closed before any status is returned. A failure while reading comes before one
  // while closing.
  Status closed = header_file.Close();
  closed = platform::FirstFailure({closed, index_file.Close()});
  RETURN_IF_ERROR(s);
  RETURN_IF_ERROR(closed);
  // Set only after every header was read and both files were closed, because CheckMessageBaseShape
  // trusts the tally's figures once this is true.
  shape->tallied = true;
  return Status::OK();
}

}  // namespace

// Fills the shape from the disk, clearing what it held. Missing files and files that are not
// regular become findings, and the rest of the base is still read; the returned status is a
// failure only when a look-up or a read fails.
Status ReadMessageBaseShape(platform::Env* env, const std::string& directory,
                            MessageBaseShape* shape, Findings* findings) {
  *shape = MessageBaseShape();
  for (int f = 0; f < kMessageBaseFiles; ++f) {
    const std::string path = directory + kMessageBaseNames[f];
    platform::FileFacts facts;
    RETURN_IF_ERROR(env->LookUpFile(path, &facts));
    if (!CheckRegularFile(path, facts, findings)) continue;
    shape->present[f] = true;
    shape->sizes[f] = facts.size;
  }
  if (shape->present[kMsgInfo]) {
    RETURN_IF_ERROR(ReadAtMost(env, directory + kMessageBaseNames[kMsgInfo], 0,
                               kMessageBaseRecordSizes[kMsgInfo],
                               &shape->info));
  }
  const uint64_t headers = shape->Records(kMsgHdr);
  if (shape->present[kMsgHdr] && headers > 0) {
    const uint64_t size = kMessageBaseRecordSizes[kMsgHdr];
    // Skips the headers before the last one: with 187-byte records and 3 headers, the last starts
    // at byte 374. The test for headers above 0 keeps the unsigned subtraction from wrapping.
    RETURN_IF_ERROR(ReadAtMost(env, directory + kMessageBaseNames[kMsgHdr],
                               (headers - 1) * size, size, &shape->lastHeader));
  }
  // Without a header file there is nothing to tally; the shape stays untallied, and the checks
  // that need headers pass over it.
  if (!shape->present[kMsgHdr]) return Status::OK();
  return TallyMessageBase(env, directory, shape);
}

// Reads and judges the base in one call, adding to the findings already in the list: first those
// about the files themselves, then those about their contents. A caller that does not want the
// shape passes null, and a local one is used.
Status InspectMessageBase(platform::Env* env, const std::string& directory,
                          Findings* findings, MessageBaseShape* shape) {
  MessageBaseShape own;
  if (!shape) shape = &own;
  RETURN_IF_ERROR(ReadMessageBaseShape(env, directory, shape, findings));
  for (Finding& f : CheckMessageBaseShape(directory, *shape)) {
    findings->push_back(std::move(f));
  }
  return Status::OK();
}

namespace {

void KeepNameField(const char* data, size_t n,
                   std::array<char, board::kNameFieldSize>* field) {
  if (n >= board::kNameFieldSize) {
    // The common case, a copy of a known size: in external mode the
    // highest slot moves with nearly every record.
    std::memcpy(field->data(), data, board::kNameFieldSize);
    return;
  }
  // Clearing the field first removes the rest of a name kept earlier, which a shorter copy would
  // otherwise leave behind.
  field->fill('\0');
  std::memcpy(field->data(), data, n);
}

// The first byte is the name's length and the characters follow it. A damaged length such as 200
// is cut to kNameChars, so the copy stays inside the field.
std::string NameOf(const std::array<char, board::kNameFieldSize>& field) {
  const size_t length =
      std::min<size_t>(static_cast<uint8_t>(field[0]), board::kNameChars);
  return std::string(field.data() + 1, length);
}

}  // namespace

// Notes the date slot of one user record. dateRecords must be set before the first call, since
// each slot is compared with it at once and not again later.
void DateSlotUse::Mark(int64_t record_number, const char* data, size_t n) {
  // Missing bytes of a partial last record read as zero.
  const auto byte = [data, n](size_t offset) -> uint8_t {
    return offset < n ? static_cast<uint8_t>(data[offset]) : 0;
  };
  const int32_t slot = board::BytesToWord(byte(board::kDateSlotHighOffset),
                                          byte(board::kDateSlotOffset));
  if (slot <= 0) return;  // no slot, or none that is valid
  // Only a greater slot replaces the one kept, so when several records share the highest slot, the
  // first of them is named.
  if (slot > highestSlot) {
    highestSlot = slot;
    highestSlotRecord = record_number;
    KeepNameField(data, n, &highest_name_);
  }
  // Slots count from 1, so a file of 50 dates holds slots 1 to 50; slot 51 is the first beyond it.
  // The first such record is kept for the message, and the others are only counted.
  if (slot > dateRecords) {
    if (slotsBeyond == 0) {
      firstBeyondRecord = record_number;
      firstBeyondSlot = slot;
      KeepNameField(data, n, &first_beyond_name_);
    }
    ++slotsBeyond;
  }
}

std::string DateSlotUse::HighestSlotName() const {
  return NameOf(highest_name_);
}

std::string DateSlotUse::FirstBeyondName() const {
  return NameOf(first_beyond_name_);
}

// The use must have been gathered with dateRecords taken from this same file size, or the slot
// range in the message would not fit the slots counted as beyond. A missing file gives only its
// one finding, although every slot in use then lies beyond it.
Findings CheckDateFile(const std::string& path,
                       const platform::FileFacts& facts,
                       const DateSlotUse& use) {
  Findings findings;
  if (!CheckRegularFile(path, facts, &findings)) return findings;
  // A file of 402 bytes holds 100 whole dates and 2 bytes over, so it is reported as torn, and the
  // slot check counts only the 100.
  if (facts.size % kDateRecordSize != 0) {
    findings.push_back(Damaged(
        path, "ends in a torn record: its " + std::to_string(facts.size) +
                  " bytes are not a whole number of 4-byte dates"));
  }
  if (use.slotsBeyond > 0) {
    const std::string more = AndMore(use.slotsBeyond - 1, "more record points",
                                     "more records point", " past its end");
    findings.push_back(
        Damaged(path, "holds the dates of slots 1 to " +
                          std::to_string(facts.size / kDateRecordSize) +
                          ", but USERS.BBS record " +
                          std::to_string(use.firstBeyondRecord) + " (" +
                          use.FirstBeyondName() + ") has dateSlot " +
                          std::to_string(use.firstBeyondSlot) + more +
                          ": a date that is not there is never read as 0"));
  }
  return findings;
}

Findings CheckAliasFile(const std::string& path,
                        const platform::FileFacts& facts,
                        const DateSlotUse& use) {
  Findings findings;
  if (!CheckRegularFile(path, facts, &findings)) return findings;
  // The slot the next allocation hands out, as AllocateDateSlot counts it.
  const int64_t next = board::NextDateSlot(facts.size);
  // The highest slot is enough to test: if it is below the next one to be handed out, so are the
  // others. With 100 records the next slot is 101, so a highest slot of 100 passes and 101 is a
  // finding.
  if (use.highestSlot >= next) {
    findings.push_back(Damaged(
        path, "holds " + Plural(next - 1, "record", "records") +
                  ", but USERS.BBS record " +
                  std::to_string(use.highestSlotRecord) + " (" +
                  use.HighestSlotName() + ") has dateSlot " +
                  std::to_string(use.highestSlot) + ": the next new slot, " +
                  std::to_string(next) + ", would be someone's already"));
  }
  return findings;
}

// The check for a posting under way in a journal. It takes the sizes and totals from the caller,
// treats all files as present, and reads one header through the journal. No tally is made, so of
// the headers only the last one's text range is checked.
Status RefuseDamagedMessageBase(
    platform::Journal* change, const std::string& directory,
    const std::array<uint64_t, kMessageBaseFiles>& sizes,
    const std::string& info) {
  MessageBaseShape shape;
  shape.present.fill(true);
  shape.sizes = sizes;
  shape.info = info;
  const uint64_t headers = shape.Records(kMsgHdr);
  if (headers > 0) {
    const uint64_t size = kMessageBaseRecordSizes[kMsgHdr];
    RETURN_IF_ERROR(change->ReadHeld(directory + kMessageBaseNames[kMsgHdr],
                                     (headers - 1) * size, size,
                                     &shape.lastHeader));
  }
  Findings findings = CheckMessageBaseShape(directory, shape);
  if (findings.empty()) return Status::OK();
  return Status::BoardStopped("Message not posted: " +
                              Printable(findings[0].ShownMessage()));
}

// Takes a small record of the base's state: which files are there, their sizes and the MSGINFO
// record. It opens no header file and reports no findings; a file that is missing or not regular
// just has present set to false.
Status ReadMessageBaseMark(platform::Env* env, const std::string& directory,
                           MessageBaseMark* mark) {
  *mark = MessageBaseMark();
  for (int f = 0; f < kMessageBaseFiles; ++f) {
    platform::FileFacts facts;
    RETURN_IF_ERROR(env->LookUpFile(directory + kMessageBaseNames[f], &facts));
    mark->present[f] = facts.exists && facts.regular;
    mark->sizes[f] = facts.size;
  }
  if (!mark->present[kMsgInfo]) return Status::OK();
  return ReadAtMost(env, directory + kMessageBaseNames[kMsgInfo], 0,
                    kMessageBaseRecordSizes[kMsgInfo], &mark->info);
}

// The check straight from the disk, which reads every header through InspectMessageBase. It stops
// at the first finding that is not a missing file.
Status RefuseDamagedMessageBase(platform::Env* env,
                                const std::string& directory) {
  Findings findings;
  RETURN_IF_ERROR(InspectMessageBase(env, directory, &findings));
  for (const Finding& f : findings) {
    if (f.kind == Finding::Kind::kMissing) continue;
    return Status::BoardStopped("Message not posted: " +
                                Printable(f.ShownMessage()));
  }
  return Status::OK();
}

// Checks only the parts that the caller names, before anything is written to them. Unlike the two
// functions above, it gathers the findings of all these parts first, so that its message can say
// how many there are.
Status RefuseDamagedBoard(platform::Env* env, const Settings& settings,
                          const std::string& user_file_path,
                          const BoardParts& parts) {
  Findings findings;
  if (parts.messageBase) {
    // On this host a problem with the notice area ends the check at once, before the message base
    // is read.
    if (settings.host == Host::kEleBbs) {
      const std::string area = EleNoticeAreaProblem(env, settings);
      if (!area.empty())
        return Status::BoardStopped(area + "; nothing written");
    }
    RETURN_IF_ERROR(InspectMessageBase(env, settings.bbsDirectory, &findings));
  }
  if (!settings.extDateFile.empty() && (parts.dateFile || parts.aliasFile)) {
    const std::string alias_path =
        settings.bbsDirectory + board::kAliasFileName;
    platform::FileFacts date_facts, alias_facts;
    RETURN_IF_ERROR(env->LookUpFile(settings.extDateFile, &date_facts));
    RETURN_IF_ERROR(env->LookUpFile(alias_path, &alias_facts));
    DateSlotUse use;
    // The division drops a torn last date, so a slot that points at it counts as beyond the end.
    // This has to come before the visit below, which compares each slot with it.
    use.dateRecords = date_facts.size / kDateRecordSize;
    // One pass over the user records serves both files, as the use holds the slots beyond the
    // dates as well as the highest slot.
    RETURN_IF_ERROR(VisitUserRecords(
        env, user_file_path, [&use](int64_t r, std::string_view bytes) {
          use.AddBytes(r, bytes.data(), bytes.size());
        }));
    if (parts.dateFile) {
      for (Finding& f : CheckDateFile(settings.extDateFile, date_facts, use)) {
        findings.push_back(std::move(f));
      }
    }
    if (parts.aliasFile) {
      for (Finding& f : CheckAliasFile(alias_path, alias_facts, use)) {
        findings.push_back(std::move(f));
      }
    }
  }
  Findings refused;
  for (Finding& f : findings) {
    // A missing file alone does not stop the write, so these findings are dropped before the count
    // of problems is taken.
    if (f.kind != Finding::Kind::kMissing) refused.push_back(std::move(f));
  }
  if (refused.empty()) return Status::OK();
  // The text can hold a caller's name straight from the user record, so control codes are replaced
  // before it is shown.
  std::string message = Printable(refused[0].ShownMessage());
  // With three findings the message gives the first and adds "and 2 more problems".
  if (refused.size() > 1) {
    message += " (and " +
               Plural(refused.size() - 1, "more problem", "more problems") +
               ": kestrava --check lists them)";
  }
  return Status::BoardStopped(message + "; nothing written");
}

}  // namespace maint
