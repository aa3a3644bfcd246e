// SPDX-License-Identifier: MIT
// Where a caller's expiration DayNumber lives: the record's birthday field
// (in-record mode) or record dateSlot of "KESTRAVA.DAT" (external mode).
#ifndef MAINT_RECORDS_EXPIRY_STORE_H_
#define MAINT_RECORDS_EXPIRY_STORE_H_

#include <memory>
#include <string>

#include "board/date_file.h"
#include "board/file_names.h"
#include "board/user_record.h"
#include "maint/records/user_file.h"
#include "platform/env.h"
#include "platform/journal.h"
#include "platform/status.h"

namespace maint {

// Given a platform::Journal, the store writes as part of its change, all
// or nothing.
class ExpiryStore {
 public:
  // ext_date_file: the date file, empty for in-record mode; bbs_directory:
  // where ALIAS.BBS lies. The files are read and written on `env` itself.
  ExpiryStore(platform::Env* env, std::string ext_date_file,
              std::string bbs_directory)
      : ExpiryStore(env, nullptr, std::move(ext_date_file),
                    std::move(bbs_directory)) {}
  // The files it writes are opened through `change` and written as part
  // of its change; a date file opened only for reading is read on `env`
  // unless the change holds it.
  ExpiryStore(platform::Env* env, platform::Journal* change,
              std::string ext_date_file, std::string bbs_directory)
      : env_(env),
        change_(change),
        ext_date_file_(std::move(ext_date_file)),
        alias_path_(std::move(bbs_directory) + board::kAliasFileName) {}

  bool external() const { return !ext_date_file_.empty(); }

  // In external mode, opens "KESTRAVA.DAT" for reading and writing, or
  // for reading only (a report that writes no date); then WriteExpiry
  // fails.
  platform::Status Open(
      platform::AccessMode mode = platform::AccessMode::kReadWrite);
  // Writes what is held back (see HoldDateWrites), then closes.
  platform::Status Close();

  // From now on a date written into a kept block of the date file is held
  // there, and the dates of one block reach the file in one write (from
  // the first date held to the last, the dates between as the file holds
  // them) when Flush is called or the block is read over. For a caller
  // that writes many dates into one change, which must Flush before the
  // change ends. Only this system writes the date file, so the dates
  // written again between are its own.
  void HoldDateWrites() { hold_writes_ = true; }
  // Writes every date held back.
  platform::Status Flush();

  static bool HasDateSlot(const board::UserRecord& record) {
    return record.HasDateSlot();
  }

  // In external mode a record without a slot reads as DayUnset; a slot
  // beyond the end of the file (or in a torn last record) stops the run,
  // and so does a short read of a record the file holds whole.
  platform::Status ReadExpiry(const board::UserRecord& record, int32_t* day);
  // In-record mode sets the buffer's birthday field; external mode writes
  // the date record at once.
  platform::Status WriteExpiry(board::UserRecord* record, int32_t day);
  // Stores a caller's date, then the record as record_number of `users`.
  // Opened through the change's journal, both reach the files or neither.
  platform::Status Store(UserFile* users, int64_t record_number,
                         board::UserRecord* record, int32_t day);
  // Appends a record of 36 blanks to ALIAS.BBS and stores its number in the
  // record's dateSlot. Refused, with nothing written, once ALIAS.BBS holds
  // board::kMaxDateSlot records.
  platform::Status AllocateDateSlot(board::UserRecord* record);
  // In external mode, gives a caller without a slot a new one (in the
  // buffer, until the record is stored); *allocated tells whether it did.
  platform::Status EnsureDateSlot(board::UserRecord* record, bool* allocated);

 private:
  platform::Status OpenFile(const std::string& path, platform::AccessMode mode,
                            std::unique_ptr<platform::RandomAccessFile>* file);

  platform::Env* env_;
  platform::Journal* change_;
  std::string ext_date_file_;
  std::string alias_path_;
  // Date records are read a block at a time, and the blocks used last are
  // kept while the file is open: only this system writes the date file, and
  // every write of it goes through WriteExpiry, which updates a kept block
  // too. A fixed number of blocks, so memory does not grow with the file.
  static constexpr size_t kDateBlockSize = 4 * 1024;
  static constexpr size_t kKeptBlocks = 8;
  struct DateBlock {
    bool valid = false;
    uint64_t offset = 0;    // of the block in the file
    uint64_t last_use = 0;  // the least recently used block is read over
    std::string bytes;      // fewer than kDateBlockSize at the file's end
    // The bytes from held_from to held_to are held back, not yet written.
    size_t held_from = 0, held_to = 0;
  };
  platform::Status WriteHeld(DateBlock* block);
  // The kept block the date at `offset` lies in, or null.
  DateBlock* KeptBlock(uint64_t offset);
  platform::Status FindBlock(uint64_t offset, DateBlock** block);
  void DropBlocks();

  std::unique_ptr<platform::RandomAccessFile> date_file_;
  uint64_t date_file_length_ = 0;  // kept while the file is open
  DateBlock blocks_[kKeptBlocks];
  // The block ReadExpiry found last, -1 for none (still to be checked as
  // valid).
  int last_found_ = -1;
  uint64_t uses_ = 0;
  bool hold_writes_ = false;
};

}  // namespace maint

#endif  // MAINT_RECORDS_EXPIRY_STORE_H_
