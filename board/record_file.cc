// SPDX-License-Identifier: MIT
#include "board/record_file.h"

#include <algorithm>
#include <utility>

#include "board/record_count.h"

namespace board {

using platform::Status;

// The byte limit becomes whole records, at least one, so that a record larger than the limit can
// still be read: 65536 bytes of 158-byte records give 414. record_size must not be 0, as it
// divides here.
RecordFile::RecordFile(uint64_t record_size, size_t max_read_bytes,
                       int64_t first_read)
    : record_size_(record_size),
      max_read_(std::max<int64_t>(1, max_read_bytes / record_size)),
      first_read_(std::min(first_read, max_read_)),
      next_read_(first_read_) {}

Status RecordFile::Open(platform::Env* env, const std::string& path,
                        platform::AccessMode mode) {
  std::unique_ptr<platform::RandomAccessFile> file;
  RETURN_IF_ERROR(env->OpenRandomAccess(path, mode, &file));
  return Adopt(std::move(file), path);
}

Status RecordFile::Adopt(std::unique_ptr<platform::RandomAccessFile> file,
                         const std::string& path) {
  file_ = std::move(file);
  path_ = path;
  // With no records held, Holds() is false for every n, so bytes read from an earlier file are not
  // served as this one's.
  ahead_records_ = 0;
  next_read_ = first_read_;
  Status s = file_->Size(&length_);
  if (!s.ok()) file_.reset();
  return s;
}

Status RecordFile::Read(int64_t n, std::string_view* bytes) {
  if (!Holds(n)) {
    // Reading on from the last read doubles the next; elsewhere starts
    // small again.
    if (n != ahead_first_ + ahead_records_) next_read_ = first_read_;
    const int64_t records = next_read_;
    // Cleared before ahead_ is overwritten, so that after a failed read no record counts as held.
    ahead_records_ = 0;
    RETURN_IF_ERROR(file_->ReadAt(static_cast<uint64_t>(n - 1) * record_size_,
                                  records * record_size_, &ahead_));
    ahead_first_ = n;
    ahead_records_ = records;
    // With 10-byte records and a 40-byte limit, reads in order fetch 1, 2, 4 and again 4 records.
    next_read_ = std::min(2 * records, max_read_);
  }
  const uint64_t offset = static_cast<uint64_t>(n - 1) * record_size_;
  const size_t start = (n - ahead_first_) * record_size_;
  const size_t got = ahead_.size() > start
                         ? std::min<size_t>(record_size_, ahead_.size() - start)
                         : 0;
  // In a 25-byte file of 10-byte records, record 3 must bring 5 bytes and record 4 none.
  const uint64_t expected =
      offset >= length_ ? 0
                        : std::min<uint64_t>(record_size_, length_ - offset);
  if (got < expected) return Status::IOError("short read from", path_, 0);
  *bytes = std::string_view(ahead_).substr(got > 0 ? start : 0, got);
  return Status::OK();
}

// The bytes must be exactly one record long: another length would shift the records held after it.
Status RecordFile::Write(int64_t n, std::string_view bytes) {
  const uint64_t offset = static_cast<uint64_t>(n - 1) * record_size_;
  if (Holds(n)) {
    const size_t start = (n - ahead_first_) * record_size_;
    if (ahead_.size() >= start + record_size_ &&
        std::string_view(ahead_).substr(start, record_size_) == bytes) {
      return Status::OK();  // the file holds it so already
    }
    if (ahead_.size() >= start) {
      // A partial last record becomes whole, as in the file.
      if (ahead_.size() < start + record_size_) {
        ahead_.resize(start + record_size_, '\0');
      }
      ahead_.replace(start, record_size_, bytes);
    } else {
      // The record starts past the bytes held, and filling the gap would invent contents, so the
      // next Read goes to the file.
      ahead_records_ = 0;
    }
  }
  written_.assign(bytes);
  RETURN_IF_ERROR(file_->WriteAt(offset, written_));
  // Rewriting an earlier record must not shrink the length; a longer one makes count() divide
  // again.
  length_ = std::max(length_, offset + record_size_);
  return Status::OK();
}

Status RecordFile::Close() {
  ahead_records_ = 0;
  next_read_ = first_read_;
  if (!file_) return Status::OK();
  Status s = file_->Close();
  file_.reset();
  return s;
}

}  // namespace board
