// SPDX-License-Identifier: MIT
#include "maint/user_file.h"

#include "board/ascii_upper.h"

namespace maint {

using board::UserRecord;

using board::AsciiUpper;
using board::kUserRecordSize;
using board::RecordName;

platform::Status UserFile::Open(platform::Env* env, const std::string& path,
                                platform::AccessMode mode) {
  return file_.Open(env, path, mode);
}

platform::Status UserFile::Open(platform::Journal* change,
                                const std::string& path) {
  // The opened file is held here first, so a failed OpenHeld returns before file_ is touched. On
  // success its ownership moves into file_, and the other methods work the same for both ways of
  // opening.
  std::unique_ptr<platform::RandomAccessFile> file;
  RETURN_IF_ERROR(change->OpenHeld(path, &file));
  return file_.Adopt(std::move(file), path);
}

platform::Status UserFile::Read(int64_t record_number, UserRecord* record) {
  std::string_view bytes;
  RETURN_IF_ERROR(file_.Read(record_number, &bytes));
  // Reached only after a successful read, so a failure leaves *record as it was.
  record->Assign(bytes.data(), bytes.size());
  return platform::Status::OK();
}

platform::Status UserFile::Write(int64_t record_number,
                                 const UserRecord& record) {
  return file_.Write(record_number, record.bytes());
}

platform::Status UserFile::Close() { return file_.Close(); }

// Only the record's side is upper-cased, so `name` must arrive in upper case to match. A miss also
// returns OK: callers must test *found, since *record then holds the last record read. A count of
// 0 reads nothing.
platform::Status FindUserByName(UserFile* file, const std::string& name,
                                int64_t count, UserRecord* record,
                                int64_t* found) {
  *found = 0;
  for (int64_t r = 1; r <= count; ++r) {
    RETURN_IF_ERROR(file->Read(r, record));
    if (AsciiUpper(RecordName(*record)) == name) {
      *found = r;
      return platform::Status::OK();
    }
  }
  return platform::Status::OK();
}

std::string ForeignUserFileProblem(const std::string& path, uint64_t length) {
  constexpr uint64_t kRemoteAccessRecordSize = 1016;
  // Lengths that fit both sizes pass: 80264 is 79 * 1016 but also 508 * 158. A length of 2032 is
  // two records of 1016 and leaves 136 over 158, so it gets the message.
  if (length == 0 || length % kRemoteAccessRecordSize != 0 ||
      length % kUserRecordSize == 0) {
    return "";
  }
  return path +
         " holds 1016-byte records, as RemoteAccess 2 and EleBBS write them; "
         "kestrava works on QuickBBS 2.x's 158-byte records";
}

}  // namespace maint
