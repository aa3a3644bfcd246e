// SPDX-License-Identifier: MIT
// Who holds a lock on a file, as the kernel lists its locks in /proc/locks:
// told to a sysop whose run waits, so that the run left waiting elsewhere
// (a report on another terminal, a stopped job) can be found.
#ifndef PLATFORM_LOCK_HOLDER_H_
#define PLATFORM_LOCK_HOLDER_H_

#include <cstdint>
#include <string>
#include <string_view>

namespace platform {

// The process, other than `own_pid`, that holds a lock listed in
// `proc_locks` (the text of /proc/locks) on the file of that device and
// inode; 0 when none is named (an open file description's lock names no
// process).
long LockHolderPid(std::string_view proc_locks, unsigned major_number,
                   unsigned minor_number, uint64_t inode, long own_pid);

// "process 1234, kestrava STATS" for a lock on the file of `device` (as
// stat gives it) and `inode` that another process holds, or "" when the
// kernel does not tell.
std::string DescribeLockHolder(uint64_t device, uint64_t inode);

}  // namespace platform

#endif  // PLATFORM_LOCK_HOLDER_H_
