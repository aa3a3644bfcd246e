// SPDX-License-Identifier: MIT
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "door/fossil.h"

namespace door {
namespace {

class Socket {
 public:
  Socket() { EXPECT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, fds_), 0); }
  ~Socket() {
    close(fds_[0]);
    close(fds_[1]);
  }
  int door() const { return fds_[0]; }
  int board() const { return fds_[1]; }

 private:
  int fds_[2] = {-1, -1};
};

// Before the line is open, what the environment names tells whether a
// descriptor is a caller's line: a descriptor, or a path, as the same file.
TEST(PosixFossilTest, ConfiguredLine) {
  Socket line;
  Socket other;
  const int duplicate = dup(line.door());
  char path[] = "/tmp/posix_fossil_testXXXXXX";
  const int file = mkstemp(path);
  ASSERT_GE(file, 0);

  DoorOptions options;
  options.fossilCom[1] = "fd:" + std::to_string(line.door()) + ",telnet";
  options.fossilCom[3] = std::string(path);
  EXPECT_TRUE(IsConfiguredLine(options, line.door()));
  EXPECT_TRUE(IsConfiguredLine(options, duplicate));
  EXPECT_TRUE(IsConfiguredLine(options, file));
  EXPECT_FALSE(IsConfiguredLine(options, other.door()));
  // The far end of the caller's socket is another file.
  EXPECT_FALSE(IsConfiguredLine(options, line.board()));
  EXPECT_FALSE(IsConfiguredLine(options, -1));
  EXPECT_FALSE(IsConfiguredLine(DoorOptions(), line.door()));

  close(file);
  unlink(path);
  close(duplicate);
}

// Once open, the driver knows its line from the local screen.
TEST(PosixFossilTest, IsLine) {
  Socket line;
  Socket screen;
  DoorOptions options;
  options.fossilCom[2] = "fd:" + std::to_string(line.door());
  options.fossilLocal = "fd:" + std::to_string(screen.door());
  std::unique_ptr<Fossil> fossil;
  ASSERT_TRUE(OpenPosixFossil(CallerLine::Port(1), options, &fossil).ok());
  EXPECT_TRUE(fossil->IsLine(line.door()));
  EXPECT_FALSE(fossil->IsLine(screen.door()));
  EXPECT_TRUE(fossil->SharesFileWith(screen.door()));
  EXPECT_FALSE(fossil->IsLine(line.board()));
}

}  // namespace
}  // namespace door
