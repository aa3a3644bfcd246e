#include "platform/working_directory.h"

#include <cerrno>
#include <climits>
#include <vector>

#include <unistd.h>

#include "platform/dos_path.h"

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

std::string HostPathOf(const std::string& dos_path) {
  std::string path = ResolveDosPath(dos_path);
  if (path.empty() || path[0] != '/') {
    std::string directory = CurrentDirectory();
    if (directory != "/") directory += '/';
    path = path.empty() ? CurrentDirectory() : directory + path;
  }
  return path;
}

std::string HostDirectoryOf(const std::string& dos_path) {
  const std::string path = HostPathOf(dos_path);
  const size_t slash = path.rfind('/');
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

}  // namespace platform
