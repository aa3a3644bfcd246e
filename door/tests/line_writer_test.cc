// SPDX-License-Identifier: MIT
#include "door/line_writer.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>

namespace door {
namespace {

// A socket whose far end never reads takes what its buffers hold, then
// nothing: the write gives up after the timeout, saying how much went out.
TEST(LineWriterTest, NoProgressAfterTheTimeout) {
  int pair[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
  LineWriter writer;
  writer.Attach(pair[0], true);
  const std::string data(8 << 20, 'x');
  size_t written = 0;
  EXPECT_EQ(writer.WriteAll(data.data(), data.size(), 1, false, &written),
            WriteOutcome::kNoProgress);
  EXPECT_GT(written, 0u);
  EXPECT_LT(written, data.size());
  close(pair[1]);
}

// A descriptor the board passed keeps its flags: the writer writes through
// a description of its own.
TEST(LineWriterTest, PassedDescriptorKeepsItsFlags) {
  int pipe_fds[2];
  ASSERT_EQ(pipe(pipe_fds), 0);
  const int before = fcntl(pipe_fds[1], F_GETFL);
  {
    LineWriter writer;
    writer.Attach(pipe_fds[1], false);
    EXPECT_EQ(writer.fd(), pipe_fds[1]);
    EXPECT_EQ(writer.WriteAll("abc", 3, 1), WriteOutcome::kDone);
  }
  EXPECT_EQ(fcntl(pipe_fds[1], F_GETFL), before);
  char got[4] = {};
  EXPECT_EQ(read(pipe_fds[0], got, sizeof got), 3);
  EXPECT_STREQ(got, "abc");
  close(pipe_fds[0]);
  close(pipe_fds[1]);
}

TEST(LineWriterTest, AFailedWriteSaysWhy) {
  int pair[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
  close(pair[1]);
  LineWriter writer;
  writer.Attach(pair[0], true);
  EXPECT_EQ(writer.WriteAll("abc", 3, 1), WriteOutcome::kFailed);
  EXPECT_EQ(writer.error_number(), EPIPE);
}

TEST(LineWriterTest, NoProgressReason) {
  EXPECT_EQ(NoProgressReason(1), "nothing taken for 1 second");
  EXPECT_EQ(NoProgressReason(60), "nothing taken for 60 seconds");
}

}  // namespace
}  // namespace door
