#include "platform/working_directory.h"

#include <cerrno>
#include <climits>
#include <vector>

#include <unistd.h>

namespace platform {

Status ChangeDirectory(const std::string& directory) {
  if (chdir(directory.c_str()) != 0) {
    return Status::IOError("cannot change to directory", directory, errno);
  }
  return Status::OK();
}

std::string CurrentDirectory() {
  std::vector<char> buffer(PATH_MAX + 1);
  if (getcwd(buffer.data(), buffer.size()) == nullptr) return ".";
  return buffer.data();
}

}  // namespace platform
