// SPDX-License-Identifier: MIT
#include "platform/lock_holder.h"

#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>

namespace platform {

namespace {

// /proc/PID/cmdline: the words apart by NULs. What a program put there is
// its own, so only printable ASCII is kept, and not all of a long line.
std::string CommandLineOf(long pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/cmdline",
                   std::ios::binary);
  if (!in) return "";
  std::string words((std::istreambuf_iterator<char>(in)),
                    std::istreambuf_iterator<char>());
  while (!words.empty() && words.back() == '\0') words.pop_back();
  // The program by its name, not where it was found.
  const size_t program_end = std::min(words.find('\0'), words.size());
  const size_t slash = words.rfind('/', program_end);
  if (slash != std::string::npos && slash < program_end) {
    words.erase(0, slash + 1);
  }
  constexpr size_t kShown = 60;
  const bool cut = words.size() > kShown;
  if (cut) words.resize(kShown);
  for (char& c : words) {
    if (c == '\0') {
      c = ' ';
    } else if (c < 0x20 || c > 0x7e) {
      c = '?';
    }
  }
  return cut ? words + "..." : words;
}

}  // namespace

long LockHolderPid(std::string_view proc_locks, unsigned major_number,
                   unsigned minor_number, uint64_t inode, long own_pid) {
  std::istringstream lines{std::string(proc_locks)};
  std::string line;
  while (std::getline(lines, line)) {
    // "1: FLOCK  ADVISORY  WRITE 1234 fd:01:5678 0 EOF"; a lock another
    // waits for is listed after "->", and is nobody's holding.
    if (line.find("->") != std::string::npos) continue;
    std::istringstream words(line);
    std::string number, kind, mode, access, device;
    long pid = 0;
    if (!(words >> number >> kind >> mode >> access >> pid >> device)) {
      continue;
    }
    unsigned major_seen = 0, minor_seen = 0;
    unsigned long long inode_seen = 0;
    if (std::sscanf(device.c_str(), "%x:%x:%llu", &major_seen, &minor_seen,
                    &inode_seen) != 3) {
      continue;
    }
    if (major_seen != major_number || minor_seen != minor_number ||
        inode_seen != inode) {
      continue;
    }
    // An open file description's lock names no process (-1).
    if (pid > 0 && pid != own_pid) return pid;
  }
  return 0;
}

std::string DescribeLockHolder(uint64_t device, uint64_t inode) {
  std::ifstream in("/proc/locks");
  if (!in) return "";
  const std::string locks((std::istreambuf_iterator<char>(in)),
                          std::istreambuf_iterator<char>());
  const long pid = LockHolderPid(locks, major(device), minor(device), inode,
                                 static_cast<long>(getpid()));
  if (pid == 0) return "";
  const std::string command = CommandLineOf(pid);
  return "process " + std::to_string(pid) +
         (command.empty() ? std::string() : ", " + command);
}

}  // namespace platform
