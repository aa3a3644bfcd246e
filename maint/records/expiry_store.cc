// SPDX-License-Identifier: MIT
#include "maint/records/expiry_store.h"

#include <algorithm>

#include "board/calendar.h"
#include "board/file_names.h"
#include "platform/first_failure.h"

namespace maint {

using board::kAliasRecordSize;
using board::kDateRecordSize;
using board::kMaxDateSlot;

using board::UserRecord;

using board::kDayUnset;
using board::RecordName;

using platform::Status;

// Keeps each caller's expiry day either in the user record or, in external mode, in a separate
// date file read through a few kept blocks of 4096 bytes. ReadExpiry and WriteExpiry open that
// file on first use, and it stays open until Close. Writes reach the file directly or wait in a
// kept block until Flush, Close or the reuse of that block sends them out. OpenFile goes through
// the change for every file to be written and for files the change already holds, otherwise
// through the environment.
Status ExpiryStore::OpenFile(
    const std::string& path, platform::AccessMode mode,
    std::unique_ptr<platform::RandomAccessFile>* file) {
  if (change_ != nullptr &&
      (mode == platform::AccessMode::kReadWrite || change_->Holds(path))) {
    return change_->OpenHeld(path, file);
  }
  return env_->OpenRandomAccess(path, mode, file);
}

Status ExpiryStore::Open(platform::AccessMode mode) {
  if (!external() || date_file_) return Status::OK();
  RETURN_IF_ERROR(OpenFile(ext_date_file_, mode, &date_file_));
  Status s = date_file_->Size(&date_file_length_);
  // Without a known length FindBlock could not tell a short read from the file's end, so the file
  // is dropped and a later Open starts afresh.
  if (!s.ok()) date_file_.reset();
  return s;
}

// The held range excludes held_to and is empty when both ends are equal. A block at 4096 holding
// 40 to 400 writes 360 bytes at file offset 4136.
Status ExpiryStore::WriteHeld(DateBlock* block) {
  if (block->held_to <= block->held_from) return Status::OK();
  const size_t from = block->held_from;
  const size_t to = block->held_to;
  block->held_from = block->held_to = 0;
  return date_file_->WriteAt(block->offset + from,
                             block->bytes.substr(from, to - from));
}

Status ExpiryStore::Flush() {
  for (DateBlock& block : blocks_) {
    // While no file is open no block is valid, so this never reaches a null date_file_.
    if (block.valid) RETURN_IF_ERROR(WriteHeld(&block));
  }
  return Status::OK();
}

// Held dates are discarded unwritten, so a caller that wants them in the file must Flush first.
void ExpiryStore::DropBlocks() {
  for (DateBlock& block : blocks_) block.valid = false;
}

ExpiryStore::DateBlock* ExpiryStore::KeptBlock(uint64_t offset) {
  // Rounds down to the block's start: offset 5000 has remainder 904 and lies in the block at 4096.
  const uint64_t block_offset = offset - offset % kDateBlockSize;
  for (DateBlock& block : blocks_) {
    if (block.valid && block.offset == block_offset) return &block;
  }
  return nullptr;
}

// The block returned may be read over by a later FindBlock, so the pointer must not be kept across
// calls.
Status ExpiryStore::FindBlock(uint64_t offset, DateBlock** found) {
  if (DateBlock* kept = KeptBlock(offset)) {
    kept->last_use = ++uses_;
    *found = kept;
    return Status::OK();
  }
  const uint64_t block_offset = offset - offset % kDateBlockSize;
  DateBlock* oldest = &blocks_[0];
  for (DateBlock& block : blocks_) {
    // An invalid block is preferred to a valid one, and once one is chosen only another invalid
    // block replaces it. Among valid blocks the smallest last_use wins.
    if (!block.valid || (oldest->valid && block.last_use < oldest->last_use)) {
      oldest = &block;
    }
  }
  // Its held dates go to the file before the block is read over.
  if (oldest->valid) RETURN_IF_ERROR(WriteHeld(oldest));
  // Marked invalid before its bytes are replaced: if the read fails or comes up short, they must
  // not pass for the block at the old offset.
  oldest->valid = false;
  RETURN_IF_ERROR(
      date_file_->ReadAt(block_offset, kDateBlockSize, &oldest->bytes));
  // Only the end of the file may cut a block short; a short read of dates
  // the file holds must not pass for callers without a date.
  const uint64_t held =
      block_offset >= date_file_length_
          ? 0
          : std::min<uint64_t>(kDateBlockSize,
                               date_file_length_ - block_offset);
  // With a file of 5000 bytes, the block at 4096 must bring at least 904 bytes.
  if (oldest->bytes.size() < held) {
    return Status::IOError("short read from", ext_date_file_, 0);
  }
  oldest->valid = true;
  oldest->offset = block_offset;
  oldest->last_use = ++uses_;
  *found = oldest;
  return Status::OK();
}

Status ExpiryStore::Close() {
  if (!date_file_) {
    DropBlocks();
    return Status::OK();
  }
  // Flush needs both the valid blocks and the open file, so it comes first. The file is closed
  // even if flushing failed.
  Status flushed = Flush();
  DropBlocks();
  Status s = date_file_->Close();
  date_file_.reset();
  return platform::FirstFailure({flushed, s});
}

Status ExpiryStore::ReadExpiry(const UserRecord& record, int32_t* day) {
  if (!external()) {
    *day = record.recordExpiry();
    return Status::OK();
  }
  if (!HasDateSlot(record)) {
    *day = kDayUnset;
    return Status::OK();
  }
  const uint64_t offset = board::DateSlotOffset(record.dateSlot());
  // Slots go up with the records, mostly: the block of the last date read
  // holds the next, found as FindBlock would find it.
  DateBlock* block = last_found_ >= 0 ? &blocks_[last_found_] : nullptr;
  // The block may have been read over or dropped since, hence the checks of validity and offset. A
  // record not wholly inside its bytes takes the longer path below, which reports it.
  if (date_file_ && block != nullptr && block->valid &&
      block->offset == offset - offset % kDateBlockSize &&
      offset - block->offset + kDateRecordSize <= block->bytes.size()) {
    block->last_use = ++uses_;
    *day = board::DecodeDate(block->bytes.data() + (offset - block->offset));
    return Status::OK();
  }
  // Does nothing if the file is already open, so a caller that wants it read-only must call Open
  // with that mode beforehand.
  RETURN_IF_ERROR(Open());
  RETURN_IF_ERROR(FindBlock(offset, &block));
  last_found_ = static_cast<int>(block - blocks_);
  // Only this one block is consulted, so a date record must not cross a block boundary.
  const size_t at = offset - block->offset;
  // A slot beyond the end of the file, or in a torn last record, has no
  // date: never read as 0, which would expire a paid member.
  if (block->bytes.size() < at + kDateRecordSize) {
    return Status::BoardStopped(ext_date_file_ +
                                " holds no date for dateSlot " +
                                std::to_string(record.dateSlot()));
  }
  *day = board::DecodeDate(block->bytes.data() + at);
  return Status::OK();
}

Status ExpiryStore::WriteExpiry(UserRecord* record, int32_t day) {
  if (!external()) {
    record->set_recordExpiry(day);
    return Status::OK();
  }
  if (!HasDateSlot(*record)) {
    return Status::Failure("no date slot to write for " + RecordName(*record));
  }
  RETURN_IF_ERROR(Open());
  const uint64_t offset = board::DateSlotOffset(record->dateSlot());
  const std::string bytes = board::DateRecord(day);
  DateBlock* kept = KeptBlock(offset);
  const size_t at = kept != nullptr ? offset - kept->offset : 0;
  // Even with holding on, a date whose block is not kept, or is too short for it, is written
  // straight to the file.
  if (hold_writes_ && kept != nullptr &&
      at + kDateRecordSize <= kept->bytes.size()) {
    // Held in the kept block, which holds the whole record.
    kept->bytes.replace(at, kDateRecordSize, bytes);
    if (kept->held_to <= kept->held_from) {
      kept->held_from = at;
      kept->held_to = at + kDateRecordSize;
    } else {
      // One range covers all held dates: records at 40 and 400 give a range from 40 to the end of
      // the record at 400.
      kept->held_from = std::min(kept->held_from, at);
      kept->held_to = std::max(kept->held_to, at + kDateRecordSize);
    }
    return Status::OK();
  }
  RETURN_IF_ERROR(date_file_->WriteAt(offset, bytes));
  // A write past the old end lengthens the file, and FindBlock judges short reads by this length.
  date_file_length_ = std::max(date_file_length_, offset + kDateRecordSize);
  if (kept != nullptr) {
    // Bytes between the block's old end and the record are the zeroes the
    // file was extended with.
    if (kept->bytes.size() < at + kDateRecordSize) {
      kept->bytes.resize(at + kDateRecordSize, '\0');
    }
    kept->bytes.replace(at, kDateRecordSize, bytes);
  }
  return Status::OK();
}

Status ExpiryStore::Store(UserFile* users, int64_t record_number,
                          UserRecord* record, int32_t day) {
  // The date must come first: in in-record mode WriteExpiry only changes the buffer, and the write
  // of the record below carries it to the user file.
  RETURN_IF_ERROR(WriteExpiry(record, day));
  return users->Write(record_number, *record);
}

Status ExpiryStore::EnsureDateSlot(UserRecord* record, bool* allocated) {
  *allocated = false;
  if (!external() || HasDateSlot(*record)) return Status::OK();
  RETURN_IF_ERROR(AllocateDateSlot(record));
  *allocated = true;
  return Status::OK();
}

Status ExpiryStore::AllocateDateSlot(UserRecord* record) {
  const std::string& path = alias_path_;
  std::unique_ptr<platform::RandomAccessFile> alias;
  RETURN_IF_ERROR(OpenFile(path, platform::AccessMode::kReadWrite, &alias));
  uint64_t length;
  // From here failures are collected in s instead of returned, so that the alias file is closed on
  // every path.
  Status s = alias->Size(&length);
  int64_t slot = 0;
  if (s.ok()) {
    slot = board::NextDateSlot(length);
    if (slot > kMaxDateSlot) {
      s = Status::BoardStopped(path + " already holds " +
                               std::to_string(kMaxDateSlot) +
                               " records, the most a date slot can number: "
                               "no new slot for " +
                               RecordName(*record));
    }
  }
  if (s.ok()) {
    // Slots count from 1, so slot 3 starts after two whole records.
    s = alias->WriteAt(static_cast<uint64_t>(slot - 1) * kAliasRecordSize,
                       std::string(kAliasRecordSize, ' '));
  }
  RETURN_IF_ERROR(platform::FirstFailure({s, alias->Close()}));
  // Set only after the write and the close succeeded, so a failed allocation leaves the record's
  // slot as it was.
  record->set_dateSlot(static_cast<int32_t>(slot));
  return Status::OK();
}

}  // namespace maint
