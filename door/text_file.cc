#include "door/text_file.h"

#include <cerrno>

#include "board/dos_text.h"
#include "platform/dos_path.h"

namespace door {

namespace {

constexpr size_t kChunkSize = 4096;

}  // namespace

platform::Status OpenDoorFile(
    platform::Env* env, const std::string& path,
    std::unique_ptr<platform::RandomAccessFile>* file) {
  platform::Status s =
      env->OpenRandomAccess(path, platform::AccessMode::kReadOnly, file);
  if (s.IsIOError() && s.error_number() == ENOENT &&
      !platform::DosParentExists(path)) {
    return platform::Status::IOError("cannot open", path, ENOTDIR);
  }
  return s;
}

platform::Status TextFileReader::PeekByte(int* byte) {
  if (at_end_) {
    *byte = -1;
    return platform::Status::OK();
  }
  if (chunk_pos_ == chunk_.size()) {
    RETURN_IF_ERROR(file_->ReadAt(offset_, kChunkSize, &chunk_));
    offset_ += chunk_.size();
    chunk_pos_ = 0;
    if (chunk_.empty()) {
      at_end_ = true;
      *byte = -1;
      return platform::Status::OK();
    }
  }
  char c = chunk_[chunk_pos_];
  if (c == board::kCtrlZ) {
    at_end_ = true;
    *byte = -1;
    return platform::Status::OK();
  }
  *byte = static_cast<unsigned char>(c);
  return platform::Status::OK();
}

platform::Status TextFileReader::NextByte(int* byte) {
  RETURN_IF_ERROR(PeekByte(byte));
  if (*byte >= 0) ++chunk_pos_;
  return platform::Status::OK();
}

platform::Status TextFileReader::ReadLine(std::string* line, bool* got_line) {
  line->clear();
  int byte;
  RETURN_IF_ERROR(NextByte(&byte));
  if (byte < 0) {
    *got_line = false;
    return platform::Status::OK();
  }
  *got_line = true;
  while (byte >= 0 && byte != '\r') {
    if (line->size() < kLineBufferSize)
      line->push_back(static_cast<char>(byte));
    RETURN_IF_ERROR(NextByte(&byte));
  }
  if (byte == '\r') {
    RETURN_IF_ERROR(PeekByte(&byte));
    if (byte == '\n') RETURN_IF_ERROR(NextByte(&byte));
  }
  return platform::Status::OK();
}

}  // namespace door
