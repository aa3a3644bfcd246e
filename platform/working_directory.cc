// SPDX-License-Identifier: MIT
#include "platform/working_directory.h"

#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <vector>

#include "platform/dos_path.h"

namespace platform {

// Moves the process to another directory and turns paths into absolute host paths, for messages
// and for finding where a new file would land. HostPathOf does the shared work: it resolves the
// DOS path and puts the working directory before a relative result. That directory is asked for on
// each call, so the same relative path can give another answer after ChangeDirectory.
Status ChangeDirectory(const std::string& directory) {
  if (chdir(directory.c_str()) != 0) {
    // Saved first, since the getcwd call below may overwrite errno.
    const int error = errno;
    // Named where on this machine it was looked for, as "-C bbs" typed in
    // a crontab's home directory does not say.
    std::string where = directory;
    if (where.empty() || where[0] != '/') {
      const std::string current = CurrentDirectory();
      where = current + (current == "/" ? "" : "/") + where;
    }
    return Status::IOError("cannot change to directory", where, error);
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
    // The root already ends in a slash: "/" gives "/X", "/bbs" gives "/bbs/X".
    if (directory != "/") directory += '/';
    path = path.empty() ? CurrentDirectory() : directory + path;
  }
  return path;
}

std::string ShownPath(const std::string& dos_path) {
  const bool dos_style = dos_path.find('\\') != std::string::npos ||
                         (dos_path.size() >= 2 && dos_path[1] == ':' &&
                          ((dos_path[0] >= 'A' && dos_path[0] <= 'Z') ||
                           (dos_path[0] >= 'a' && dos_path[0] <= 'z')));
  return dos_style ? HostPathOf(dos_path) : dos_path;
}

std::string HostDirectoryOf(const std::string& dos_path) {
  const std::string path = HostPathOf(dos_path);
  const size_t slash = path.rfind('/');
  // For "/X" the part before the slash is empty, so the root is named outright.
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

std::string PathCreatedAt(const std::string& dos_path) {
  std::string path = HostPathOf(dos_path);
  // As many links as the system itself follows.
  for (int i = 0; i < 40; ++i) {
    std::vector<char> target(PATH_MAX + 1);
    const ssize_t n = readlink(path.c_str(), target.data(), PATH_MAX);
    // readlink gives -1 for a plain file or a missing one, which ends the chain.
    if (n <= 0) break;
    const std::string link(target.data(), static_cast<size_t>(n));
    // A relative link counts from the directory holding it: "/bbs/X" linking to "data/Y" becomes
    // "/bbs/data/Y".
    path = link[0] == '/' ? link : path.substr(0, path.rfind('/')) + "/" + link;
  }
  const size_t slash = path.rfind('/');
  const std::string directory = slash == 0 ? "/" : path.substr(0, slash);
  // Only the directory is resolved, because realpath fails on a file that does not exist yet.
  char* resolved = realpath(directory.c_str(), nullptr);
  if (resolved == nullptr) return path;
  std::string real(resolved);
  free(resolved);
  if (real != "/") real += '/';
  return real + path.substr(slash + 1);
}

}  // namespace platform
