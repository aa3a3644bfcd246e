// SPDX-License-Identifier: MIT
// Reads a text file byte by byte through a fixed buffer, so that reading a
// file of any size takes the same little memory.
#ifndef MAINT_CONFIG_BYTE_READER_H_
#define MAINT_CONFIG_BYTE_READER_H_

#include <cstdint>
#include <memory>
#include <string>

#include "platform/env.h"
#include "platform/status.h"

namespace maint {

class ByteReader {
 public:
  // Opens `path` for reading.
  platform::Status Open(platform::Env* env, const std::string& path);

  // The next byte into *c; false at the end of the file or on a failure,
  // which status() then tells.
  bool Get(char* c) {
    if (pos_ == buffer_.size() && !Fill()) return false;
    *c = buffer_[pos_++];
    return true;
  }
  // The next byte without taking it.
  bool Peek(char* c) {
    if (pos_ == buffer_.size() && !Fill()) return false;
    *c = buffer_[pos_];
    return true;
  }
  const platform::Status& status() const { return status_; }
  platform::Status Close();

 private:
  static constexpr size_t kBufferSize = 64 * 1024;
  bool Fill();

  std::unique_ptr<platform::RandomAccessFile> file_;
  std::string buffer_;
  size_t pos_ = 0;
  uint64_t offset_ = 0;
  bool at_end_ = false;
  platform::Status status_;
};

}  // namespace maint

#endif  // MAINT_CONFIG_BYTE_READER_H_
