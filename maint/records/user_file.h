// SPDX-License-Identifier: MIT
// USERS.BBS opened as a file of 158-byte records, numbered from 1.
#ifndef MAINT_RECORDS_USER_FILE_H_
#define MAINT_RECORDS_USER_FILE_H_

#include <memory>
#include <string>

#include "board/record_file.h"
#include "board/user_record.h"
#include "maint/config/settings.h"
#include "maint/records/ele_user_file.h"
#include "platform/env.h"
#include "platform/journal.h"
#include "platform/status.h"

namespace maint {

class UserFile {
 public:
  // QuickBBS's file.
  UserFile() = default;
  // The file of the host the control file names: on HOST ELEBBS its
  // records are shown as QuickBBS's (see maint/ele_user_file.h).
  UserFile(platform::Env* env, const Settings& settings);
  UserFile(UserFile&&) = default;
  UserFile& operator=(UserFile&&) = default;

  // Opens the file (for reading and writing unless `mode` says otherwise)
  // and takes its record count.
  platform::Status Open(
      platform::Env* env, const std::string& path,
      platform::AccessMode mode = platform::AccessMode::kReadWrite);
  // Opens the file as `change`'s view of it: writes are held for the
  // change, reads see them.
  platform::Status Open(platform::Journal* change, const std::string& path);
  int64_t count() const { return ele_ ? ele_->count() : file_.count(); }
  // Only a partial last record may come back short (its missing bytes read
  // as zero); a short read anywhere else is a failure, never a record of
  // zeroes that could be written back.
  //
  // Records read in order are read ahead, a few more with each read up to
  // kMaxReadAhead bytes, so a scan of the file costs few reads. A write
  // goes through what was read ahead, so the reads stay large while the
  // sweep writes records back, and a record read after a write of it is
  // the record written.
  platform::Status Read(int64_t record_number, board::UserRecord* record);
  // Writes the record whole. A record that the file already holds as it is
  // is not written again. Open the file through a platform::Journal for a
  // write that is all or nothing.
  platform::Status Write(int64_t record_number,
                         const board::UserRecord& record);
  platform::Status Close();

  // FindUserByName's search.
  platform::Status FindByName(const std::string& name, int64_t count,
                              board::UserRecord* record, int64_t* found);

  // Why the record just read must not be changed now, "" when it may
  // (only a caller of the RemoteAccess 2 family can be on line or share a
  // name that keys the date).
  std::string Unchangeable(int64_t record_number,
                           const board::UserRecord& record) const {
    return ele_ ? ele_->Unchangeable(record_number, record) : "";
  }

 private:
  static constexpr size_t kMaxReadAhead = 64 * 1024;

  board::RecordFile file_{board::kUserRecordSize, kMaxReadAhead};
  std::unique_ptr<EleUserFile> ele_;
};

// Reads records 1 to count in order and stops at the first whose upper-cased
// RecordName equals `name`: *found is its number and *record the record, or
// *found is 0 (and *record says nothing).
platform::Status FindUserByName(UserFile* file, const std::string& name,
                                int64_t count, board::UserRecord* record,
                                int64_t* found);

// RemoteAccess 2 and EleBBS name their user file USERS.BBS too, with
// records of 1016 bytes: read as 158-byte records its callers would be
// garbage, and written back the file would be torn. A file of `length`
// bytes that is a whole number of their records and not of ours, or of
// both whose records carry their dates where they keep them (a QuickBBS
// file's never do), is refused with the message this returns (naming
// `path`); so is a file whose first records, read as ours, mostly hold a
// name longer than any QuickBBS writes (a file of no host kestrava
// knows); "" for any other.
std::string ForeignUserFileProblem(platform::Env* env, const std::string& path,
                                   uint64_t length);

}  // namespace maint

#endif  // MAINT_RECORDS_USER_FILE_H_
