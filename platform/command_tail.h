// SPDX-License-Identifier: MIT
#ifndef PLATFORM_COMMAND_TAIL_H_
#define PLATFORM_COMMAND_TAIL_H_

#include <string>

namespace platform {

// The DOS command tail of a POSIX program: its arguments joined with single
// blanks.
inline std::string CommandTail(int argc, char** argv) {
  std::string tail;
  for (int i = 1; i < argc; ++i) {
    if (i > 1) tail += ' ';
    tail += argv[i];
  }
  return tail;
}

}  // namespace platform

#endif  // PLATFORM_COMMAND_TAIL_H_
