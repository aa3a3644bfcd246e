// SPDX-License-Identifier: MIT
// The door's reading of its three text files (dorinfo1.def, the control file
// and the display file) through one line buffer of 255 characters.
#ifndef DOOR_TEXT_FILE_H_
#define DOOR_TEXT_FILE_H_

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/env.h"
#include "platform/status.h"

namespace door {

// The longest line the line buffer holds; the rest of a longer line is
// skipped.
inline constexpr size_t kLineBufferSize = 255;

// Opens a file of the door for reading. A missing file is DOS's "file not
// found" when its directory exists and "path not found" when it does not;
// a FIFO or a device in its place is refused without waiting for it.
platform::Status OpenDoorFile(
    platform::Env* env, const std::string& path,
    std::unique_ptr<platform::RandomAccessFile>* file);

// Reads a text file line by line. A line ends at a carriage return, at a
// line feed, or at both (CR LF is one line end, as is an LF alone, the
// Linux way). The text ends at the physical end or at the first Ctrl-Z,
// after which nothing is read.
class TextFileReader {
 public:
  TextFileReader(platform::RandomAccessFile* file, std::string path)
      : file_(file), path_(std::move(path)) {}

  // Reads the next line into *line (at most kLineBufferSize characters);
  // *got_line is false at the end of the text.
  platform::Status ReadLine(std::string* line, bool* got_line);
  // The next line without a copy, when it lies whole, its end included, in
  // what has been read of the file: *line views it (at most
  // kLineBufferSize characters) until the next read. False, with nothing
  // taken, when ReadLine must read on (or the text has ended).
  bool NextBufferedLine(std::string_view* line);

 private:
  // Makes sure chunk_ holds an unread byte, unless the text has ended.
  platform::Status Fill();
  // Where the next CR or LF stands in chunk_ from chunk_pos_ on
  // (chunk_.size() when nowhere).
  size_t NextLineEnd() const;

  platform::RandomAccessFile* file_;
  std::string path_;
  std::string chunk_;
  size_t chunk_pos_ = 0;
  uint64_t offset_ = 0;
  bool at_end_ = false;
};

}  // namespace door

#endif  // DOOR_TEXT_FILE_H_
