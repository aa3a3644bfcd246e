// SPDX-License-Identifier: MIT
// Where a directory setting and a file name meet.
#ifndef BOARD_DIRECTORY_H_
#define BOARD_DIRECTORY_H_

#include <string>
#include <string_view>

namespace board {

// "\" (DOS) or "/" (a POSIX path in the control file).
inline bool IsDirectorySeparator(char c) { return c == '\\' || c == '/'; }

// The directory with a "\" appended unless it already ends with a
// separator, ready for a file name; an empty directory gives "\", the root.
inline std::string DirectoryPrefix(std::string directory) {
  if (directory.empty() || !IsDirectorySeparator(directory.back())) {
    directory += '\\';
  }
  return directory;
}

// DirectoryPrefix(directory) followed by name.
inline std::string InDirectory(const std::string& directory,
                               std::string_view name) {
  std::string path = DirectoryPrefix(directory);
  path += name;
  return path;
}

}  // namespace board

#endif  // BOARD_DIRECTORY_H_
