// SPDX-License-Identifier: MIT
// One output of the door (the caller's line, the local screen, standard
// output) as a descriptor that never holds the door up for longer than its
// timeout: a line that stops taking bytes, or hangs up, ends the write.
#ifndef DOOR_LINE_WRITER_H_
#define DOOR_LINE_WRITER_H_

#include <cstddef>
#include <string>

#include "platform/status.h"

namespace door {

enum class WriteOutcome {
  kDone,
  kFailed,      // the system refused the write; error_number() says why
  kNoProgress,  // nothing was taken for the timeout
  kHungUp,      // SIGHUP arrived
};

// What the report says of a write that made no progress for the timeout:
// "nothing taken for 60 seconds".
std::string NoProgressReason(int timeout_seconds);

// A write to `target` that failed; `reason` says why ("Broken pipe").
platform::Status WriteFault(const std::string& target,
                            const std::string& reason);
// The same with the system's reason for errno error_number (none for 0).
platform::Status WriteFault(const std::string& target, int error_number);

class LineWriter {
 public:
  LineWriter() = default;
  LineWriter(const LineWriter&) = delete;
  LineWriter& operator=(const LineWriter&) = delete;
  ~LineWriter() { Detach(); }

  // Writes to fd from now on; an owned one is closed by Detach. A socket
  // is written without waiting (MSG_DONTWAIT), a regular file as it is; a
  // terminal, FIFO or device gets a description of its own that does not
  // block, so the descriptor the board passed keeps its settings (where
  // the system cannot give one, or for a pty master, the passed one is made
  // non-blocking until Detach puts its flags back).
  void Attach(int fd, bool owned);
  // Closes an owned descriptor (and its own description) and forgets fd.
  void Detach();

  bool attached() const { return fd_ >= 0; }
  bool is_socket() const { return socket_; }
  // The descriptor as the board or the door opened it: what SharesFileWith
  // compares.
  int fd() const { return original_fd_; }
  int error_number() const { return error_number_; }

  // Writes all n bytes. timeout_seconds is how long no byte may be taken
  // before the write gives up (0: no limit). SIGHUP ends it at once, unless
  // the write is the door's last word after it (even_after_hang_up): that
  // goes on while bytes are taken, and gives up (kHungUp) when it has to
  // wait past the second that the last words get after the signal. How many
  // bytes were taken goes to *written when it is given.
  WriteOutcome WriteAll(const char* data, size_t n, int timeout_seconds,
                        bool even_after_hang_up = false,
                        size_t* written = nullptr);

 private:
  int fd_ = -1;            // what is written
  int original_fd_ = -1;   // what was attached
  bool owned_ = false;     // original_fd_ is closed by Detach
  bool own_copy_ = false;  // fd_ is a description of the door's own
  bool socket_ = false;
  int restore_flags_ = -1;  // the passed descriptor's flags to put back
  int error_number_ = 0;
};

}  // namespace door

#endif  // DOOR_LINE_WRITER_H_
