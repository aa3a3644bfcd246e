// SPDX-License-Identifier: MIT
#include "door/text_file.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "board/dos_text.h"
#include "door/byte_scan.h"

namespace door {

namespace {

// Reads of 64 KB: a screen of a megabyte in 16 reads rather than 256.
constexpr size_t kChunkSize = 64 * 1024;

using board::kCarriageReturn;
using board::kCtrlZ;
using board::kLineFeed;

}  // namespace

platform::Status OpenDoorFile(
    platform::Env* env, const std::string& path,
    std::unique_ptr<platform::RandomAccessFile>* file) {
  platform::Status s =
      env->OpenRandomAccess(path, platform::AccessMode::kReadOnly, file);
  if (s.IsIOError() && s.error_number() == ENOENT &&
      !env->ParentDirectoryExists(path)) {
    // DOS's "path not found".
    return platform::Status::IOError("cannot open", path, ENOTDIR);
  }
  return s;
}

platform::Status TextFileReader::Fill() {
  if (at_end_ || chunk_pos_ < chunk_.size()) return platform::Status::OK();
  RETURN_IF_ERROR((file_->ReadAt(offset_, kChunkSize, &chunk_)));
  offset_ += chunk_.size();
  chunk_pos_ = 0;
  // Nothing after a Ctrl-Z is read.
  const size_t ctrl_z = chunk_.find(kCtrlZ);
  if (ctrl_z != std::string::npos) {
    chunk_.resize(ctrl_z);
    at_end_ = true;
  }
  if (chunk_.empty()) at_end_ = true;
  return platform::Status::OK();
}

size_t TextFileReader::NextLineEnd() const {
  const char* const data = chunk_.data();
  return static_cast<size_t>(FindEither(data + chunk_pos_, data + chunk_.size(),
                                        kCarriageReturn, kLineFeed) -
                             data);
}

bool TextFileReader::NextBufferedLine(std::string_view* line) {
  const size_t end = NextLineEnd();
  // A CR last in the chunk may have its LF in the next one.
  if (end + 1 >= chunk_.size() &&
      !(end < chunk_.size() && chunk_[end] == kLineFeed)) {
    return false;
  }
  *line = std::string_view(chunk_.data() + chunk_pos_,
                           std::min(end - chunk_pos_, kLineBufferSize));
  chunk_pos_ = end + 1;
  if (chunk_[end] == kCarriageReturn && chunk_[end + 1] == kLineFeed) {
    ++chunk_pos_;
  }
  return true;
}

platform::Status TextFileReader::ReadLine(std::string* line, bool* got_line) {
  line->clear();
  RETURN_IF_ERROR(Fill());
  if (chunk_pos_ == chunk_.size()) {
    *got_line = false;
    return platform::Status::OK();
  }
  *got_line = true;
  for (;;) {
    // The line's characters up to its end within this chunk.
    const char* start = chunk_.data() + chunk_pos_;
    const size_t left = chunk_.size() - chunk_pos_;
    const size_t n = NextLineEnd() - chunk_pos_;
    if (line->size() < kLineBufferSize) {
      line->append(start, std::min(n, kLineBufferSize - line->size()));
    }
    chunk_pos_ += n;
    if (n < left) break;
    RETURN_IF_ERROR(Fill());
    if (chunk_pos_ == chunk_.size()) return platform::Status::OK();  // the end
  }
  // An LF ends the line alone; a CR takes an LF right after it along.
  const char end = chunk_[chunk_pos_++];
  if (end == kCarriageReturn) {
    RETURN_IF_ERROR(Fill());
    if (chunk_pos_ < chunk_.size() && chunk_[chunk_pos_] == kLineFeed) {
      ++chunk_pos_;
    }
  }
  return platform::Status::OK();
}

}  // namespace door
