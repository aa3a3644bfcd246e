// SPDX-License-Identifier: MIT
#include "platform/write_all.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>

namespace platform {

// Each pass offers the remaining bytes to the descriptor, then moves data, n and any offset past
// what was taken, until nothing is left or an error ends it.
int WriteAll(int fd, const char* data, size_t n, int64_t offset) {
  while (n > 0) {
    const ssize_t written =
        offset >= 0 ? pwrite(fd, data, n, static_cast<off_t>(offset))
                    : write(fd, data, n);
    if (written > 0) {
      data += written;
      n -= static_cast<size_t>(written);
      if (offset >= 0) offset += written;
      continue;
    }
    if (written < 0 && errno == EINTR) continue;
    if (written < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      struct pollfd p = {fd, POLLOUT, 0};
      // Sleeps without a timeout; the next write reports any error.
      poll(&p, 1, -1);
      continue;
    }
    return written < 0 ? errno : EIO;
  }
  return 0;
}

}  // namespace platform
