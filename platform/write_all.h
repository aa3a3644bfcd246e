// SPDX-License-Identifier: MIT
// The one loop that writes a whole buffer to a descriptor.
#ifndef PLATFORM_WRITE_ALL_H_
#define PLATFORM_WRITE_ALL_H_

#include <cstddef>
#include <cstdint>

namespace platform {

// Writes all n bytes to fd (at `offset` with pwrite when offset >= 0, else
// at the descriptor's position), completing partial writes, retrying after
// a signal and waiting on a non-blocking descriptor. Returns 0, or the errno
// that ended it (EIO for a write that took nothing without an error).
int WriteAll(int fd, const char* data, size_t n, int64_t offset = -1);

}  // namespace platform

#endif  // PLATFORM_WRITE_ALL_H_
