// SPDX-License-Identifier: MIT
#include "platform/dos_path.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <vector>

namespace platform {

namespace {

bool EqualIgnoringCase(const std::string& a, const char* b) {
  size_t i = 0;
  for (; i < a.size() && b[i] != '\0'; ++i) {
    if (std::toupper(static_cast<unsigned char>(a[i])) !=
        std::toupper(static_cast<unsigned char>(b[i]))) {
      return false;
    }
  }
  return i == a.size() && b[i] == '\0';
}

bool Exists(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0;
}

// The name of an entry of directory `dir` equal to `name` but for case, or
// `name` itself when there is none.
std::string FindEntry(const std::string& dir, const std::string& name) {
  std::string exact = dir.empty() ? name : dir + "/" + name;
  if (dir == "/") exact = "/" + name;
  if (Exists(exact)) return name;
  DIR* d = opendir(dir.empty() ? "." : dir.c_str());
  if (d == nullptr) return name;
  std::string found = name;
  while (struct dirent* entry = readdir(d)) {
    if (EqualIgnoringCase(name, entry->d_name)) {
      found = entry->d_name;
      break;
    }
  }
  closedir(d);
  return found;
}

// The host path of dos_path, each existing component found without regard
// to case when `resolve` is set, or taken as written when it is not.
std::string HostPath(const std::string& dos_path, bool resolve) {
  // A POSIX path without doubled separators reads as itself.
  if (!resolve && !dos_path.empty() &&
      dos_path.find('\\') == std::string::npos &&
      dos_path.find("//") == std::string::npos &&
      !(dos_path.size() >= 2 && dos_path[1] == ':' &&
        std::isalpha(static_cast<unsigned char>(dos_path[0])))) {
    return dos_path;
  }
  std::string path = dos_path;
  for (char& c : path) {
    if (c == '\\') c = '/';
  }
  if (path.size() >= 2 && path[1] == ':' &&
      std::isalpha(static_cast<unsigned char>(path[0]))) {
    path.erase(0, 2);
  }
  const bool absolute = !path.empty() && path[0] == '/';
  std::vector<std::string> parts;
  std::string part;
  for (char c : path) {
    if (c == '/') {
      parts.push_back(part);
      part.clear();
    } else {
      part += c;
    }
  }
  parts.push_back(part);

  std::string result = absolute ? "/" : "";
  bool resolving = resolve;
  for (size_t i = absolute ? 1 : 0; i < parts.size(); ++i) {
    std::string name = parts[i];
    const bool last = i + 1 == parts.size();
    if (name.empty()) {
      // A doubled or trailing separator: keep the trailing one so that a
      // directory path still reads as one.
      if (last && !result.empty() && result.back() != '/') result += '/';
      continue;
    }
    if (resolving && name != "." && name != "..") {
      std::string dir = result.empty() ? "" : result;
      if (dir.size() > 1 && dir.back() == '/') dir.pop_back();
      name = FindEntry(dir, name);
    }
    if (!result.empty() && result.back() != '/') result += '/';
    result += name;
    if (resolving && !Exists(result)) resolving = false;
  }
  if (result.empty()) result = ".";
  return result;
}

}  // namespace

std::string DosPathAsWritten(const std::string& dos_path) {
  return HostPath(dos_path, false);
}

std::string ResolveDosPath(const std::string& dos_path) {
  // When the path exists as written, every component is found as written,
  // so the search of each directory can be skipped.
  std::string written = HostPath(dos_path, false);
  if (Exists(written)) return written;
  return HostPath(dos_path, true);
}

std::vector<std::string> EverySpellingOf(const std::string& dos_path) {
  const std::string host = ResolveDosPath(dos_path);
  const size_t slash = host.find_last_of('/');
  const std::string dir =
      slash == std::string::npos ? "" : host.substr(0, slash == 0 ? 1 : slash);
  const std::string name =
      slash == std::string::npos ? host : host.substr(slash + 1);
  std::vector<std::string> paths;
  DIR* d = opendir(dir.empty() ? "." : dir.c_str());
  if (d == nullptr) return paths;
  while (struct dirent* entry = readdir(d)) {
    if (!EqualIgnoringCase(name, entry->d_name)) continue;
    const std::string found = entry->d_name;
    paths.push_back(dir.empty()  ? found
                    : dir == "/" ? "/" + found
                                 : dir + "/" + found);
  }
  closedir(d);
  std::sort(paths.begin(), paths.end());
  return paths;
}

bool DosParentExists(const std::string& dos_path) {
  std::string host = ResolveDosPath(dos_path);
  size_t slash = host.find_last_of('/');
  if (slash == std::string::npos) return true;
  std::string dir = slash == 0 ? "/" : host.substr(0, slash);
  struct stat st;
  return stat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace platform
