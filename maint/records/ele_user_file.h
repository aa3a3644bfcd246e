// SPDX-License-Identifier: MIT
// The user file of RemoteAccess 2 and EleBBS (HOST ELEBBS), shown to the
// commands as QuickBBS records so that every command works on it
// unchanged, and written back field by field.
//
// A record is read as a 158-byte QuickBBS record holding the caller's name,
// the deleted and ANSI bits, the four flag sets, the credit (capped to a
// signed word), the security level and, as recordExpiry, the caller's date
// from KESTRAVA.MBR (DayUnset when it holds none). The subscriber bit is
// set for a caller whose date there is a date (not DayUnset or
// DayExpired): EleBBS's bit 4 of Attribute is its no-kill mark, never ours.
//
// Written back, only what the command changed reaches the file: the flags
// and the security level as they are, the credit by the amount it moved,
// and a new date into KESTRAVA.MBR and, as "MM-DD-YY", into SubDate. Every
// other byte of the record, and every companion file, stays as it was.
#ifndef MAINT_RECORDS_ELE_USER_FILE_H_
#define MAINT_RECORDS_ELE_USER_FILE_H_

#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "board/elebbs_user_record.h"
#include "board/record_file.h"
#include "board/user_record.h"
#include "maint/config/settings.h"
#include "platform/env.h"
#include "platform/journal.h"
#include "platform/status.h"

namespace maint {

// The QuickBBS view of an EleBBS record whose stored date is `day`.
board::UserRecord EleView(const std::string& ele_record, int32_t day);
// Puts into `ele_record` what `after` changed from `before` (both views
// of it): the flags, the security level and the credit. The date is the
// caller's (EleUserFile writes it).
void ApplyEleView(const board::UserRecord& before,
                  const board::UserRecord& after, std::string* ele_record);

// Callers on line as USERON.BBS lists them: upper-cased name to node.
std::map<std::string, int64_t> CallersOnLine(platform::Env* env,
                                             const std::string& useron_path);

// Why a board of HOST ELEBBS cannot be worked on, "" when it can: a user
// file of torn records (written back whole, a torn one would grow), or
// EXTDATEDIR, whose slots this host has no field for.
std::string EleUserFileProblem(const Settings& settings,
                               const std::string& path, uint64_t length);

// Why notices cannot be posted on this host's notice board, "" when they
// can: MESSAGES.RA keeps the area of NOTICEBOARD's number as JAM, or
// MESSAGES.ELE as Squish, where kestrava does not write (it posts to the
// Hudson base only). Absent files say nothing.
std::string EleNoticeAreaProblem(platform::Env* env, const Settings& settings);

class EleUserFile {
 public:
  // bbs_directory: where USERS.BBS, USERON.BBS and KESTRAVA.MBR lie.
  EleUserFile(platform::Env* env, std::string bbs_directory);

  // For reading only: every file is read from the disk.
  platform::Status Open(const std::string& path);
  // As `change`'s view: the record and date writes are held for it.
  platform::Status Open(platform::Journal* change, const std::string& path);
  int64_t count() const { return file_.count(); }
  platform::Status Read(int64_t record_number, board::UserRecord* view);
  platform::Status Write(int64_t record_number, const board::UserRecord& view);
  platform::Status Close();

  // Why record_number must not be changed now, "" when it may: its caller
  // is on line (EleBBS writes the whole record back at log-off, so the
  // change would be lost), or shares an upper-cased name with another
  // record (the date is kept by name and would belong to both).
  // `view` is the record as Read gave it.
  std::string Unchangeable(int64_t record_number,
                           const board::UserRecord& view) const;

 private:
  platform::Status Load(const std::string& path);
  platform::Status StoreDate(const std::string& upper_name, int32_t day);
  int32_t StoredDate(const std::string& upper_name) const;

  platform::Env* env_;
  platform::Journal* change_ = nullptr;
  std::string member_path_;
  std::string useron_path_;
  board::RecordFile file_{board::ele::kUserRecordSize, 64 * 1024};
  struct Member {
    uint64_t at;  // the record's offset in KESTRAVA.MBR
    int32_t day;
  };
  std::map<std::string, Member> members_;
  uint64_t member_length_ = 0;
  std::map<std::string, int64_t> on_line_;
  // Upper-cased name to the first two records that hold it.
  std::map<std::string, std::pair<int64_t, int64_t>> names_;
  std::string read_;  // the record last read, in a buffer kept
};

}  // namespace maint

#endif  // MAINT_RECORDS_ELE_USER_FILE_H_
