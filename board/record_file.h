// SPDX-License-Identifier: MIT
// One of the host's files of fixed-size records (USERS.BBS, the message
// base's files, the date file): records numbered from 1 at (n - 1) * size,
// counted as the host counts them, read ahead, and read back short only
// where the file itself ends.
#ifndef BOARD_RECORD_FILE_H_
#define BOARD_RECORD_FILE_H_

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "board/record_count.h"
#include "platform/env.h"
#include "platform/status.h"

namespace board {

class RecordFile {
 public:
  // Reads in order read ahead, first `first_read` records, then twice as
  // many with each read that follows on from the last, up to
  // `max_read_bytes`; a read elsewhere starts again from `first_read`.
  explicit RecordFile(uint64_t record_size, size_t max_read_bytes = 64 * 1024,
                      int64_t first_read = 1);

  // Opens the file and takes its length.
  platform::Status Open(
      platform::Env* env, const std::string& path,
      platform::AccessMode mode = platform::AccessMode::kReadWrite);
  // The same for a file the caller opened itself.
  platform::Status Adopt(std::unique_ptr<platform::RandomAccessFile> file,
                         const std::string& path);
  platform::Status Close();

  const std::string& path() const { return path_; }
  uint64_t length() const { return length_; }
  // The length divided by the record size, rounded as the host rounds it (a
  // partial last record of half a record or more counts).
  int64_t count() const {
    // Asked for once a record by a scan: the division only when the
    // length has changed.
    if (counted_length_ != length_) {
      counted_ =
          static_cast<int64_t>(RoundedRecordCount(length_, record_size_));
      counted_length_ = length_;
    }
    return counted_;
  }

  // Record n (n >= 1) as *bytes, valid until the next call: the whole
  // record, fewer bytes only where the file ends inside it (a partial last
  // record) and none past its end. A read that brings back less than the
  // file holds is a failure, never a record of zeroes that could be
  // written back.
  platform::Status Read(int64_t n, std::string_view* bytes);
  // Writes record n whole; a record the file already holds as it is (as
  // last read) is not written again.
  platform::Status Write(int64_t n, std::string_view bytes);

  // The records from `first` to count() in order, each as Read gives it,
  // until `visit(n, bytes)` returns false.
  template <typename Visit>
  platform::Status Scan(int64_t first, Visit visit) {
    const int64_t n = count();
    for (int64_t r = first; r <= n;) {
      std::string_view bytes;
      RETURN_IF_ERROR(Read(r, &bytes));
      // The whole records read ahead with it go by without a read each (a
      // scan of the user file visits thousands), their bounds taken once.
      const size_t start = static_cast<size_t>(r - ahead_first_) * record_size_;
      const int64_t whole = std::min<int64_t>(
          {ahead_first_ + ahead_records_ - r,
           static_cast<int64_t>((ahead_.size() - start) / record_size_),
           n - r + 1});
      if (whole < 1) {
        // A partial last record.
        if (!visit(r, bytes)) return platform::Status::OK();
        ++r;
        continue;
      }
      const char* held = ahead_.data() + start;
      for (const int64_t end = r + whole; r < end; ++r, held += record_size_) {
        if (!visit(r, std::string_view(held, record_size_))) {
          return platform::Status::OK();
        }
      }
    }
    return platform::Status::OK();
  }

  // Every record from 1 to count() in order.
  template <typename Visit>
  platform::Status ForEach(Visit visit) {
    return Scan(1, [&](int64_t r, std::string_view bytes) {
      visit(r, bytes);
      return true;
    });
  }

  // Record n when it was read ahead whole, as Read would give it; null
  // when Read must read it.
  const char* HeldWhole(int64_t n) const {
    if (!Holds(n)) return nullptr;
    const size_t end = (n - ahead_first_ + 1) * record_size_;
    return end <= ahead_.size() ? ahead_.data() + end - record_size_ : nullptr;
  }

 private:
  bool Holds(int64_t n) const {
    return n >= ahead_first_ && n < ahead_first_ + ahead_records_;
  }

  uint64_t record_size_;
  int64_t max_read_;
  int64_t first_read_;
  std::unique_ptr<platform::RandomAccessFile> file_;
  std::string path_;
  uint64_t length_ = 0;
  mutable uint64_t counted_length_ = 0;
  mutable int64_t counted_ = 0;  // count() of a file of counted_length_
  // Bytes read at record ahead_first_, for ahead_records_ records (fewer
  // bytes at the end of the file).
  std::string ahead_;
  int64_t ahead_first_ = 0;
  int64_t ahead_records_ = 0;
  int64_t next_read_;
  // The record being written, in a buffer kept from write to write: a
  // sweep writes thousands.
  std::string written_;
};

}  // namespace board

#endif  // BOARD_RECORD_FILE_H_
