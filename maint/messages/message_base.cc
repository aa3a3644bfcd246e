// SPDX-License-Identifier: MIT
#include "maint/messages/message_base.h"

#include <cstdio>
#include <memory>
#include <vector>

#include "board/message_base_format.h"
#include "board/message_records.h"
#include "board/record_count.h"
#include "board/user_record.h"
#include "maint/board_damage.h"
#include "platform/first_failure.h"
#include "platform/working_directory.h"

namespace maint {

namespace {

using platform::AccessMode;
using platform::RandomAccessFile;
using platform::Status;

using board::kHeaderRecordSize;
using board::kIndexRecordSize;
using board::kInfoRecordSize;
using board::kTextRecordSize;
using board::kToIndexRecordSize;

constexpr int kBoard = 1;
constexpr int kMessageAttributes = 0x48;  // private (8) and local (64)

// The host's totals, message numbers and header record numbers are signed
// words; the first-block field is unsigned.
constexpr int kMaxSignedWord = board::kMaxMessages;
constexpr uint64_t kMaxUnsignedWord = board::kMaxTextBlock;

// One file's part of a post: where it writes what.
struct FileChange {
  std::string path;
  uint64_t offset = 0;
  std::string bytes;
  uint64_t original_size = 0;
  std::string original_bytes;  // MSGINFO.BBS: the totals as read
};

// hh:mm, the first five characters of the DOS time text.
std::string PostTime(const platform::LocalTime& now) {
  char text[16];
  std::snprintf(text, sizeof(text), "%02d:%02d", now.hour, now.minute);
  return text;
}

// mm-dd-yy: the DOS date text mm-dd-yyyy without the century.
std::string PostDate(const platform::LocalTime& now) {
  char text[16];
  std::snprintf(text, sizeof(text), "%02d-%02d-%02d", now.month, now.day,
                now.year % 100);
  return text;
}

Status OpenFile(platform::Journal* journal, const std::string& path,
                std::unique_ptr<RandomAccessFile>* file) {
  return journal->OpenHeld(path, file);
}

// The board stops the post: a file missing, a totals record cut short, a
// limit of the base reached (exit status 3).
Status Refuse(const std::string& reason) {
  return Status::BoardStopped("Message not posted: " + reason);
}

// A notice this program built wrong: an unforeseen failure.
Status Malformed(const std::string& reason) {
  return Status::Failure("Message not posted: " + reason);
}

Status CheckWordHasSuccessor(int16_t value, const char* what,
                             const std::string& path) {
  if (value >= kMaxSignedWord) {
    return Refuse(std::string("the ") + what + " in " + path +
                  " is already 32767");
  }
  return Status::OK();
}

// Reads the totals record of the open MSGINFO.BBS into info->original_bytes
// and refuses a post the totals cannot count: a record that is not all
// there, or a count that is already at the word's highest value.
Status ReadTotals(RandomAccessFile* file, FileChange* info) {
  RETURN_IF_ERROR(file->ReadAt(0, kInfoRecordSize, &info->original_bytes));
  if (info->original_bytes.size() < kInfoRecordSize) {
    return Refuse(info->path + " does not hold its 406-byte record");
  }
  const board::MessageInfo totals(info->original_bytes);
  RETURN_IF_ERROR(CheckWordHasSuccessor(totals.highest(),
                                        "highest message number", info->path));
  RETURN_IF_ERROR(
      CheckWordHasSuccessor(totals.total(), "message count", info->path));
  return CheckWordHasSuccessor(totals.boardCount(kBoard),
                               "board 1 message count", info->path);
}

std::string BuildHeader(platform::Env* env, const MessageBaseSettings& base,
                        const std::string& recipient,
                        const MessageTemplate& tmpl, int block_count,
                        int16_t number, uint16_t first_block) {
  // Replied to, next reply, times read, the cost and the network
  // attributes stay 0.
  board::MessageHeader header;
  header.set_number(number);
  header.set_firstBlock(first_block);
  header.set_blockCount(static_cast<int16_t>(block_count));
  header.set_destination(1, 1, 1);
  header.set_origin(1, 1, 1);
  header.set_attributes(kMessageAttributes);
  header.set_board(kBoard);

  platform::LocalTime now = env->Now();
  header.set_postTime(PostTime(now));
  header.set_postDate(PostDate(now));
  header.set_whoToField(recipient);
  header.set_whoFrom(base.sysopName);
  header.set_subject(tmpl.slots[0]);
  return header.bytes();
}

}  // namespace

platform::Status PostMessage(platform::Env* env, platform::Journal* journal,
                             const MessageBaseSettings& base,
                             const std::string& recipient,
                             const MessageTemplate& tmpl) {
  const int block_count = tmpl.blockCount;
  if (recipient.size() != board::kNameFieldSize) {
    return Malformed("the recipient's name field is not 36 bytes");
  }
  if (block_count < 1 || block_count > kMaxTemplateBlocks) {
    return Malformed("the block count is not 1 to 50");
  }
  for (int block = 1; block <= block_count; ++block) {
    if (tmpl.slots[block].size() > kTemplateBlockSize) {
      return Malformed("a text block holds more than 255 characters");
    }
  }

  // In the order the post writes them.
  std::vector<FileChange> changes(5);
  FileChange& info = changes[0];
  FileChange& text = changes[1];
  FileChange& header = changes[2];
  FileChange& to_index = changes[3];
  FileChange& index = changes[4];
  for (size_t i = 0; i < changes.size(); ++i) {
    changes[i].path = base.bbsDirectory + board::kMessageBaseNames[i];
  }

  // Everything that can refuse the post is checked before the first write:
  // the lengths of the four appended files come from the directory, the
  // totals are read in the first step's own open, before its write.
  for (FileChange* change : {&text, &header, &to_index, &index}) {
    Status status = journal->HeldSize(change->path, &change->original_size);
    if (!status.ok()) {
      // Named where on this machine it is missing: the control file may
      // give the directory as a DOS path.
      if (!env->FileExists(change->path)) {
        return Refuse(platform::HostPathOf(change->path) + " not found");
      }
      return status;
    }
  }

  // The new blocks follow the blocks already there; N, their count, is the
  // header's first block, counted from 0.
  const uint64_t first_block =
      board::RoundedRecordCount(text.original_size, kTextRecordSize);
  if (first_block > kMaxUnsignedWord) {
    return Refuse(text.path + " holds more than 65535 text blocks");
  }
  text.offset = first_block * kTextRecordSize;

  // The header goes one behind the last; the two indexes take the same
  // record number, whatever their own lengths.
  const uint64_t header_record =
      board::RoundedRecordCount(header.original_size, kHeaderRecordSize) + 1;
  if (header_record > static_cast<uint64_t>(kMaxSignedWord)) {
    return Refuse(header.path + " already holds 32767 headers");
  }
  header.offset = (header_record - 1) * kHeaderRecordSize;
  to_index.offset = (header_record - 1) * kToIndexRecordSize;
  index.offset = (header_record - 1) * kIndexRecordSize;

  for (int block = 1; block <= block_count; ++block) {
    text.bytes += board::TextField(tmpl.slots[block], kTemplateBlockSize);
  }

  // Step 1, the totals: read, checked, counted up and written back in one
  // open. The new highest number is the message's number.
  std::unique_ptr<RandomAccessFile> info_file;
  Status opened = OpenFile(journal, info.path, &info_file);
  if (!opened.ok()) {
    if (!env->FileExists(info.path)) {
      return Refuse(platform::HostPathOf(info.path) + " not found");
    }
    return opened;
  }
  RETURN_IF_ERROR(ReadTotals(info_file.get(), &info));
  // The base as it is now: a damaged one is never written into.
  uint64_t info_size = 0;
  RETURN_IF_ERROR(info_file->Size(&info_size));
  RETURN_IF_ERROR(RefuseDamagedMessageBase(
      journal, base.bbsDirectory,
      {info_size, text.original_size, header.original_size,
       to_index.original_size, index.original_size},
      info.original_bytes));
  // The record is written over in place and the file keeps its length.
  info.original_size = kInfoRecordSize;
  board::MessageInfo totals(info.original_bytes);
  totals.set_highest(static_cast<int16_t>(totals.highest() + 1));
  totals.set_total(static_cast<int16_t>(totals.total() + 1));
  totals.set_boardCount(kBoard,
                        static_cast<int16_t>(totals.boardCount(kBoard) + 1));
  info.bytes = totals.bytes();
  const int16_t number = totals.highest();

  header.bytes = BuildHeader(env, base, recipient, tmpl, block_count, number,
                             static_cast<uint16_t>(first_block));
  to_index.bytes = board::MessageHeader(header.bytes).whoToField();
  board::MessageIndex index_record;
  index_record.set_number(number);
  index_record.set_board(kBoard);
  index.bytes = index_record.bytes();

  // Every file is open before the first write, so that the post is held
  // whole or not at all; the journal holds the writes until its change is
  // committed.
  std::unique_ptr<RandomAccessFile> files[5];
  files[0] = std::move(info_file);
  for (size_t i = 1; i < changes.size(); ++i) {
    RETURN_IF_ERROR(OpenFile(journal, changes[i].path, &files[i]));
  }
  Status status;
  for (size_t i = 0; i < changes.size(); ++i) {
    status = platform::FirstFailure(
        {status, files[i]->WriteAt(changes[i].offset, changes[i].bytes),
         files[i]->Close()});
  }
  return status;
}

}  // namespace maint
