// SPDX-License-Identifier: MIT
#include "door/line_writer.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <string>

#include "door/hang_up.h"

namespace door {

platform::Status WriteFault(const std::string& target,
                            const std::string& reason) {
  return platform::Status::OutputFailed("cannot write to " + target + ": " +
                                        reason);
}

platform::Status WriteFault(const std::string& target, int error_number) {
  if (error_number == 0) {
    return platform::Status::OutputFailed("cannot write to " + target);
  }
  return WriteFault(target, std::string(std::strerror(error_number)));
}

namespace {

// The longest single wait, so that a hang-up signal that lands just before
// a wait is seen soon after.
constexpr int kWaitSliceMs = 250;

// After a hang-up, how long the door's last words (the codes of what the
// caller got, the error report) wait for a standard output that takes
// nothing: a board that still reads gets them, one that stopped reading
// does not keep the door.
constexpr auto kLastWordsWait = std::chrono::seconds(1);

using Clock = std::chrono::steady_clock;

// The end of the last words' second, counted from the first wait after
// the hang-up, for every output together.
Clock::time_point LastWordsDeadline() {
  static const Clock::time_point deadline = Clock::now() + kLastWordsWait;
  return deadline;
}

bool IsPtyMaster(int fd) {
#ifdef TIOCGPTN
  unsigned int pty_number;
  return ioctl(fd, TIOCGPTN, &pty_number) == 0;
#else
  (void)fd;
  return false;
#endif
}

}  // namespace

std::string NoProgressReason(int timeout_seconds) {
  return "nothing taken for " + std::to_string(timeout_seconds) +
         (timeout_seconds == 1 ? " second" : " seconds");
}

void LineWriter::Attach(int fd, bool owned) {
  Detach();
  fd_ = original_fd_ = fd;
  owned_ = owned;
  struct stat st;
  if (fd < 0 || fstat(fd, &st) != 0) return;
  if (S_ISSOCK(st.st_mode)) {
    socket_ = true;
    return;
  }
  if (S_ISREG(st.st_mode)) return;  // a file takes what it is given
  const int flags = fcntl(fd, F_GETFL);
  if (flags < 0 || (flags & O_NONBLOCK) != 0) return;
  if (owned) {
    // The door opened this description itself.
    fcntl(fd, F_SETFL, flags | O_NONBLOCK);
    return;
  }
  // A pty master opened again would be the master of a new pty: the
  // passed one is written itself.
  if (!IsPtyMaster(fd)) {
    const std::string self = "/proc/self/fd/" + std::to_string(fd);
    const int copy = open(self.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY |
                                            O_CLOEXEC | (flags & O_APPEND));
    if (copy >= 0) {
      fd_ = copy;
      own_copy_ = true;
      return;
    }
  }
  if (fcntl(fd, F_SETFL, flags | O_NONBLOCK) == 0) restore_flags_ = flags;
}

void LineWriter::Detach() {
  if (own_copy_) close(fd_);
  if (restore_flags_ >= 0) fcntl(original_fd_, F_SETFL, restore_flags_);
  if (owned_ && original_fd_ >= 0) close(original_fd_);
  fd_ = original_fd_ = -1;
  owned_ = own_copy_ = socket_ = false;
  restore_flags_ = -1;
}

WriteOutcome LineWriter::WriteAll(const char* data, size_t n,
                                  int timeout_seconds, bool even_after_hang_up,
                                  size_t* written) {
  size_t taken = 0;
  if (written == nullptr) written = &taken;
  *written = 0;
  const auto timeout = std::chrono::seconds(timeout_seconds);
  auto deadline = Clock::now() + timeout;
  while (n > 0) {
    if (!even_after_hang_up && HangUpSignalled()) return WriteOutcome::kHungUp;
    const ssize_t w = socket_ ? send(fd_, data, n, MSG_DONTWAIT | MSG_NOSIGNAL)
                              : write(fd_, data, n);
    if (w > 0) {
      data += w;
      n -= static_cast<size_t>(w);
      *written += static_cast<size_t>(w);
      if (timeout_seconds > 0) deadline = Clock::now() + timeout;
      continue;
    }
    if (w < 0 && errno == EINTR) continue;
    if (w < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      int wait_ms = kWaitSliceMs;
      if (timeout_seconds > 0) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - Clock::now());
        if (left.count() <= 0) return WriteOutcome::kNoProgress;
        wait_ms = static_cast<int>(std::min<int64_t>(left.count(), wait_ms));
      }
      if (HangUpSignalled()) {
        // Only the last words get here after a hang-up.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            LastWordsDeadline() - Clock::now());
        if (left.count() <= 0) return WriteOutcome::kHungUp;
        wait_ms = static_cast<int>(std::min<int64_t>(left.count(), wait_ms));
      }
      struct pollfd p = {fd_, POLLOUT, 0};
      poll(&p, 1, wait_ms);
      continue;
    }
    error_number_ = w < 0 ? errno : EIO;
    return WriteOutcome::kFailed;
  }
  return WriteOutcome::kDone;
}

}  // namespace door
