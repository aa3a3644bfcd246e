#include "maint/user_file.h"

#include <algorithm>

#include "board/ascii_upper.h"

namespace maint {

using board::AsciiUpper;
using board::RecordName;
using board::UserRecordCount;
using board::kUserRecordSize;

platform::Status UserFile::Open(platform::Env* env, const std::string& path,
                               platform::AccessMode mode) {
  RETURN_IF_ERROR(env->OpenRandomAccess(path, mode, &file_));
  path_ = path;
  RETURN_IF_ERROR(file_->Size(&length_));
  count_ = UserRecordCount(length_);
  return platform::Status::OK();
}

platform::Status UserFile::Read(int64_t record_number, UserRecord* record) {
  if (record_number < ahead_first_ ||
      record_number >= ahead_first_ + ahead_records_) {
    // Each read in order reads twice as many records ahead as the last.
    const int64_t records = next_ahead_records_;
    ahead_records_ = 0;
    RETURN_IF_ERROR(file_->ReadAt((record_number - 1) * kUserRecordSize,
                                  records * kUserRecordSize, &ahead_));
    ahead_first_ = record_number;
    ahead_records_ = records;
    next_ahead_records_ =
        std::min<int64_t>(2 * records, kMaxReadAhead / kUserRecordSize);
  }
  const uint64_t offset = (record_number - 1) * kUserRecordSize;
  const size_t start = (record_number - ahead_first_) * kUserRecordSize;
  const size_t got =
      ahead_.size() > start
          ? std::min<size_t>(kUserRecordSize, ahead_.size() - start)
          : 0;
  const uint64_t expected =
      offset >= length_ ? 0
                        : std::min<uint64_t>(kUserRecordSize, length_ - offset);
  if (got < expected) {
    return platform::Status::IOError("short read from", path_, 0);
  }
  record->Assign(got > 0 ? ahead_.data() + start : "", got);
  return platform::Status::OK();
}

platform::Status UserFile::Write(int64_t record_number,
                                 const UserRecord& record) {
  const uint64_t offset = (record_number - 1) * kUserRecordSize;
  if (record_number >= ahead_first_ &&
      record_number < ahead_first_ + ahead_records_) {
    const size_t start = (record_number - ahead_first_) * kUserRecordSize;
    if (ahead_.size() >= start + kUserRecordSize &&
        ahead_.compare(start, kUserRecordSize, record.bytes()) == 0) {
      return platform::Status::OK();  // the file holds it so already
    }
    if (ahead_.size() >= start) {
      // A partial last record becomes whole, as in the file.
      if (ahead_.size() < start + kUserRecordSize) {
        ahead_.resize(start + kUserRecordSize, '\0');
      }
      ahead_.replace(start, kUserRecordSize, record.bytes());
    } else {
      ahead_records_ = 0;
      next_ahead_records_ = 1;
    }
  }
  RETURN_IF_ERROR(file_->WriteAt(offset, record.bytes()));
  length_ = std::max(length_, offset + kUserRecordSize);
  return platform::Status::OK();
}

platform::Status UserFile::Close() {
  ahead_records_ = 0;
  next_ahead_records_ = 1;
  if (!file_) return platform::Status::OK();
  platform::Status s = file_->Close();
  file_.reset();
  return s;
}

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
  if (length == 0 || length % kRemoteAccessRecordSize != 0 ||
      length % kUserRecordSize == 0) {
    return "";
  }
  return path +
         " holds 1016-byte records, as RemoteAccess 2 and EleBBS write them; "
         "kestrava works on QuickBBS 2.x's 158-byte records";
}

}  // namespace maint
