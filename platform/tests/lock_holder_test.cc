// SPDX-License-Identifier: MIT
#include "platform/lock_holder.h"

#include <gtest/gtest.h>

namespace platform {
namespace {

// As Linux lists them: a waiter after "->", an OFD lock with pid -1, the
// device in hex and the inode in decimal.
constexpr char kLocks[] =
    "1: OFDLCK ADVISORY  WRITE -1 fd:01:1234 406 407\n"
    "2: FLOCK  ADVISORY  WRITE 77 fd:01:99 0 EOF\n"
    "2: -> FLOCK  ADVISORY  WRITE 88 fd:01:1234 0 EOF\n"
    "3: FLOCK  ADVISORY  WRITE 4242 fd:01:1234 0 EOF\n"
    "4: POSIX  ADVISORY  WRITE 555 08:10:1234 0 EOF\n";

TEST(LockHolderTest, NamesTheProcessHoldingThatFile) {
  struct Case {
    unsigned major_number, minor_number;
    uint64_t inode;
    long own_pid, holder;
  } cases[] = {
      {0xfd, 0x01, 1234, 1, 4242},  // not the waiter, not the OFD lock
      {0x08, 0x10, 1234, 1, 555},   // the same inode on another device
      {0xfd, 0x01, 99, 1, 77},
      {0xfd, 0x01, 99, 77, 0},  // its own lock names nobody else
      {0xfd, 0x01, 5, 1, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(LockHolderPid(kLocks, c.major_number, c.minor_number, c.inode,
                            c.own_pid),
              c.holder)
        << c.inode;
  }
}

}  // namespace
}  // namespace platform
