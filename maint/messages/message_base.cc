// SPDX-License-Identifier: MIT
#include "maint/messages/message_base.h"

#include <algorithm>
#include <memory>
#include <utility>

#include "board/message_base_format.h"
#include "board/message_records.h"
#include "board/record_count.h"
#include "board/user_record.h"
#include "maint/records/board_damage.h"
#include "platform/working_directory.h"

namespace maint {

namespace {

using platform::AccessMode;
using platform::RandomAccessFile;
using platform::Status;

using board::kMsgHdr;
using board::kMsgIdx;
using board::kMsgInfo;
using board::kMsgToIdx;
using board::kMsgTxt;

using board::kHeaderRecordSize;
using board::kIndexRecordSize;
using board::kInfoRecordSize;
using board::kTextRecordSize;
using board::kToIndexRecordSize;

constexpr int kMessageAttributes = 0x48;  // private (8) and local (64)

// The host's totals, message numbers and header record numbers are signed
// words; the first-block field is unsigned.
constexpr int kMaxSignedWord = board::kMaxMessages;
constexpr uint64_t kMaxUnsignedWord = board::kMaxTextBlock;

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

Status CheckNotice(const std::string& recipient, const MessageTemplate& tmpl) {
  if (recipient.size() != board::kNameFieldSize) {
    return Malformed("the recipient's name field is not 36 bytes");
  }
  if (tmpl.blockCount < 1 || tmpl.blockCount > kMaxTemplateBlocks) {
    return Malformed("the block count is not 1 to 50");
  }
  for (int block = 1; block <= tmpl.blockCount; ++block) {
    if (tmpl.slots[block].size() > kTemplateBlockSize) {
      return Malformed("a text block holds more than 255 characters");
    }
  }
  return Status::OK();
}

}  // namespace

MessageBaseWriter::MessageBaseWriter(platform::Env* env,
                                     platform::Journal* journal,
                                     MessageBaseSettings base)
    : env_(env), journal_(journal), base_(std::move(base)) {
  for (int f = 0; f < board::kMessageBaseFiles; ++f) {
    paths_[f] = base_.bbsDirectory + board::kMessageBaseNames[f];
  }
  // Replied to, next reply, times read, the cost and the network
  // attributes stay 0; these are the same in every notice.
  header_.set_destination(1, 1, 1);
  header_.set_origin(1, 1, 1);
  header_.set_attributes(kMessageAttributes);
  header_.set_board(static_cast<uint8_t>(base_.board));
  header_.set_whoFrom(base_.sysopName);
  index_.set_board(static_cast<uint8_t>(base_.board));
}

void MessageBaseWriter::Forget() {
  known_ = false;
  // These are the change's views of the files; the journal closes the
  // files themselves, and a view's close has nothing to report.
  for (auto& file : files_) {
    if (file) file->Close().IgnoreError();
    file.reset();
  }
}

Status MessageBaseWriter::FindFiles() {
  // The lengths of the four appended files, as the change sees them.
  for (int f : {kMsgTxt, kMsgHdr, kMsgToIdx, kMsgIdx}) {
    Status status = journal_->HeldSize(paths_[f], &sizes_[f]);
    if (!status.ok()) {
      // Named where on this machine it is missing: the control file may
      // give the directory as a DOS path.
      if (!env_->FileExists(paths_[f])) {
        return Refuse(platform::HostPathOf(paths_[f]) + " not found");
      }
      return status;
    }
  }
  return Status::OK();
}

// Reads the totals record of MSGINFO.BBS, in the open that will write it
// back, and refuses a record that is not all there.
Status MessageBaseWriter::ReadTotals() {
  const std::string& path = paths_[kMsgInfo];
  Status opened = OpenFile(journal_, path, &files_[kMsgInfo]);
  if (!opened.ok()) {
    if (!env_->FileExists(path)) {
      return Refuse(platform::HostPathOf(path) + " not found");
    }
    return opened;
  }
  std::string record;
  RETURN_IF_ERROR(files_[kMsgInfo]->ReadAt(0, kInfoRecordSize, &record));
  if (record.size() < kInfoRecordSize) {
    return Refuse(path + " does not hold its 406-byte record");
  }
  totals_ = board::MessageInfo(record);
  return files_[kMsgInfo]->Size(&sizes_[kMsgInfo]);
}

// The base as it is now: a damaged one is never written into. Then every
// file is open before the first write, so that the post is held whole or
// not at all.
Status MessageBaseWriter::OpenFiles() {
  RETURN_IF_ERROR(RefuseDamagedMessageBase(journal_, base_.bbsDirectory, sizes_,
                                           totals_.bytes()));
  for (int f : {kMsgTxt, kMsgHdr, kMsgToIdx, kMsgIdx}) {
    RETURN_IF_ERROR(OpenFile(journal_, paths_[f], &files_[f]));
  }
  return Status::OK();
}

void MessageBaseWriter::BuildHeader(const std::string& recipient,
                                    const MessageTemplate& tmpl, int16_t number,
                                    uint16_t first_block) {
  header_.set_number(number);
  header_.set_firstBlock(first_block);
  header_.set_blockCount(tmpl.blockCount);
  const platform::LocalTime now = env_->Now();
  header_.set_postTime(now.hour, now.minute);
  header_.set_postDate(now.month, now.day, now.year % 100);
  header_.set_whoToField(recipient);
  header_.set_subject(tmpl.slots[0]);
}

Status MessageBaseWriter::Post(const std::string& recipient,
                               const MessageTemplate& tmpl) {
  RETURN_IF_ERROR(CheckNotice(recipient, tmpl));
  // Everything that can refuse the post is checked before the first write.
  // Until the base is known, a refusal or failure leaves it unknown.
  const bool known = known_;
  known_ = false;
  if (!known) RETURN_IF_ERROR(FindFiles());

  // The new blocks follow the blocks already there; N, their count, is the
  // header's first block, counted from 0.
  const uint64_t first_block =
      board::RoundedRecordCount(sizes_[kMsgTxt], kTextRecordSize);
  if (first_block > kMaxUnsignedWord) {
    known_ = known;
    return Refuse(paths_[kMsgTxt] + " holds more than 65535 text blocks");
  }
  // The header goes one behind the last; the two indexes take the same
  // record number, whatever their own lengths.
  const uint64_t header_record =
      board::RoundedRecordCount(sizes_[kMsgHdr], kHeaderRecordSize) + 1;
  if (header_record > static_cast<uint64_t>(kMaxSignedWord)) {
    known_ = known;
    return Refuse(paths_[kMsgHdr] + " already holds 32767 headers");
  }

  // The totals: read and checked in MSGINFO.BBS's own open, counted up and
  // written back. The new highest number is the message's number.
  if (!known) RETURN_IF_ERROR(ReadTotals());
  Status limits = CheckWordHasSuccessor(
      totals_.highest(), "highest message number", paths_[kMsgInfo]);
  if (limits.ok()) {
    limits = CheckWordHasSuccessor(totals_.total(), "message count",
                                   paths_[kMsgInfo]);
  }
  if (limits.ok()) {
    const std::string what =
        "board " + std::to_string(base_.board) + " message count";
    limits = CheckWordHasSuccessor(totals_.boardCount(base_.board),
                                   what.c_str(), paths_[kMsgInfo]);
  }
  if (!limits.ok()) {
    known_ = known;
    return limits;
  }
  if (!known) RETURN_IF_ERROR(OpenFiles());

  const uint64_t offsets[board::kMessageBaseFiles] = {
      0, first_block * kTextRecordSize, (header_record - 1) * kHeaderRecordSize,
      (header_record - 1) * kToIndexRecordSize,
      (header_record - 1) * kIndexRecordSize};
  // Counted up in place: should a write fail, the base is read again.
  totals_.set_highest(static_cast<int16_t>(totals_.highest() + 1));
  totals_.set_total(static_cast<int16_t>(totals_.total() + 1));
  totals_.set_boardCount(
      base_.board, static_cast<int16_t>(totals_.boardCount(base_.board) + 1));
  const int16_t number = totals_.highest();

  text_.clear();
  for (int block = 1; block <= tmpl.blockCount; ++block) {
    board::AppendTextField(tmpl.slots[block], kTemplateBlockSize, &text_);
  }
  BuildHeader(recipient, tmpl, number, static_cast<uint16_t>(first_block));
  index_.set_number(number);
  // The name index record is the header's recipient field, as given.
  const std::string* bytes[board::kMessageBaseFiles] = {
      &totals_.bytes(), &text_, &header_.bytes(), &recipient, &index_.bytes()};

  // The journal holds the writes until its change is committed.
  for (int f = 0; f < board::kMessageBaseFiles; ++f) {
    RETURN_IF_ERROR(files_[f]->WriteAt(offsets[f], *bytes[f]));
  }
  // The base as this post leaves it, for the change's next post.
  for (int f = 0; f < board::kMessageBaseFiles; ++f) {
    sizes_[f] = std::max(sizes_[f], offsets[f] + bytes[f]->size());
  }
  known_ = true;
  return Status::OK();
}

platform::Status PostMessage(platform::Env* env, platform::Journal* journal,
                             const MessageBaseSettings& base,
                             const std::string& recipient,
                             const MessageTemplate& tmpl) {
  MessageBaseWriter writer(env, journal, base);
  return writer.Post(recipient, tmpl);
}

}  // namespace maint
