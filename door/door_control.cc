// SPDX-License-Identifier: MIT
#include "door/door_control.h"

#include "board/ascii_upper.h"
#include "board/directory.h"
#include "board/file_names.h"
#include "board/member_file.h"

namespace door {

namespace {

// Column 11, right after a 10-character key at the start of the line.
constexpr size_t kValueColumn = 10;

// The value as a directory, then the file name, cut to the path length.
std::string PathInDirectory(const std::string& value, const char* name) {
  // The value is cut before the name is added and the joined path again after it, so a directory
  // near 64 characters long loses part or all of its file name.
  return board::InDirectory(value.substr(0, kDoorPathLength), name)
      .substr(0, kDoorPathLength);
}

constexpr char kHostKey[] = "HOST";

}  // namespace

void ReadHostLine(const std::string& line, DoorHost* host) {
  size_t item = 0;
  while (item <= line.size()) {
    size_t end = line.find(',', item);
    if (end == std::string::npos) end = line.size();
    const std::string upper = board::AsciiUpper(line.substr(item, end - item));
    const size_t key = upper.find_first_not_of(" \t");
    if (key != std::string::npos && upper.compare(key, 4, kHostKey) == 0) {
      const size_t word = upper.find_first_not_of(" \t", key + 4);
      // When no blank follows the word, the inner search gives npos and the oversized length makes
      // substr run to the end.
      const std::string value =
          word == std::string::npos
              ? ""
              : upper.substr(word, upper.find_first_of(" \t", word) - word);
      *host = value == "ELEBBS" || value == "RA2" ? DoorHost::kEleBbs
                                                  : DoorHost::kQuickBbs;
    }
    item = end + 1;
  }
}

std::string ControlValue(const std::string& line) {
  size_t start = kValueColumn;
  // "QBBSBBSDIR C:\BBS" starts at the C in column 12 and gives "C:\BBS"; with a small drive
  // letter, "c:\BBS" starts at the first B and gives "BBS".
  while (start < line.size() && !(line[start] >= 'A' && line[start] <= 'Z') &&
         line[start] != '/') {
    ++start;
  }
  if (start >= line.size()) return "";
  size_t end = line.find_first_of(" \t", start);
  if (end == std::string::npos) end = line.size();
  return line.substr(start, end - start);
}

platform::Status ReadDoorControl(TextFileReader* reader, DoorControl* control) {
  std::string line;
  bool got_line;
  for (;;) {
    // A failed read leaves what earlier lines set in `control`; RunDoor picks the drop file's
    // forms from that host before it returns the error.
    RETURN_IF_ERROR(reader->ReadLine(&line, &got_line));
    if (!got_line) break;
    // Read before the skip below, so that a HOST key after leading blanks still counts.
    ReadHostLine(line, &control->host);
    if (line.empty() || static_cast<unsigned char>(line[0]) <= 'A') continue;
    const std::string upper = board::AsciiUpper(line);
    // Keys are sought in the upper-cased copy, but the value is taken from the line as written,
    // since ControlValue looks for capitals.
    if (upper.find("EXTDATEDIR") != std::string::npos) {
      control->dateFilePath =
          PathInDirectory(ControlValue(line), board::kDateFileName);
      control->hasDateFile = true;
    }
    if (upper.find("QBBSBBSDIR") != std::string::npos) {
      control->userFilePath =
          PathInDirectory(ControlValue(line), board::kUserFileName);
      control->memberFilePath =
          PathInDirectory(ControlValue(line), board::member::kFileName);
      control->hasUserFile = true;
    }
  }
  return platform::Status::OK();
}

}  // namespace door
