// SPDX-License-Identifier: MIT
#include "maint/config/byte_reader.h"

namespace maint {

platform::Status ByteReader::Open(platform::Env* env, const std::string& path) {
  buffer_.clear();
  pos_ = 0;
  offset_ = 0;
  at_end_ = false;
  status_ = platform::Status::OK();
  return env->OpenRandomAccess(path, platform::AccessMode::kReadOnly, &file_);
}

bool ByteReader::Fill() {
  if (at_end_ || !file_ || !status_.ok()) return false;
  status_ = file_->ReadAt(offset_, kBufferSize, &buffer_);
  pos_ = 0;
  if (!status_.ok() || buffer_.empty()) {
    buffer_.clear();
    at_end_ = true;
    return false;
  }
  offset_ += buffer_.size();
  // ReadAt reads on to the end of the file: a short buffer is the last.
  if (buffer_.size() < kBufferSize) at_end_ = true;
  return true;
}

platform::Status ByteReader::Close() {
  if (!file_) return status_;
  platform::Status closed = file_->Close();
  file_.reset();
  RETURN_IF_ERROR(status_);
  return closed;
}

}  // namespace maint
