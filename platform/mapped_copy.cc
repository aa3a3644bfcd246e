// SPDX-License-Identifier: MIT
#include "platform/mapped_copy.h"

#include <setjmp.h>
#include <signal.h>

#include <cstring>

namespace platform {

namespace {

// Where a SIGBUS during a copy jumps to; null outside a copy.
thread_local sigjmp_buf* copy_stopped = nullptr;

void OnBusError(int signal_number) {
  if (copy_stopped != nullptr) siglongjmp(*copy_stopped, 1);
  // Not from a copy: the program dies of it, as it would have.
  signal(signal_number, SIG_DFL);
  raise(signal_number);
}

}  // namespace

size_t CopyIntoMapping(char* mapped, uint64_t from,
                       const RandomAccessFile::Piece* pieces, size_t count) {
  struct sigaction on_bus_error = {};
  on_bus_error.sa_handler = OnBusError;
  sigemptyset(&on_bus_error.sa_mask);
  struct sigaction before = {};
  sigaction(SIGBUS, &on_bus_error, &before);
  // Counted through a volatile: the jump back may leave a register behind.
  volatile size_t copied = 0;
  sigjmp_buf stopped;
  // The signal mask is saved, so that SIGBUS is not left blocked after the
  // jump out of its handler.
  if (sigsetjmp(stopped, 1) == 0) {
    copy_stopped = &stopped;
    for (size_t i = 0; i < count; ++i) {
      std::memcpy(mapped + (pieces[i].offset - from), pieces[i].data,
                  pieces[i].size);
      copied = copied + 1;
    }
  }
  copy_stopped = nullptr;
  sigaction(SIGBUS, &before, nullptr);
  return copied;
}

}  // namespace platform
