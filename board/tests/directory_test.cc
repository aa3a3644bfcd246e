// SPDX-License-Identifier: MIT
#include "board/directory.h"

#include <gtest/gtest.h>

namespace board {
namespace {

// Checks that joining a directory and a file name adds a backslash unless the directory already
// ends in a backslash or slash. Even "/srv/bbs" gets a backslash, and an empty directory gives a
// lone one.
TEST(Directory, OneSeparatorBeforeTheName) {
  const struct {
    const char* directory;
    const char* path;
  } kCases[] = {
      {"D:\\BBS", "D:\\BBS\\USERS.BBS"},
      {"D:\\BBS\\", "D:\\BBS\\USERS.BBS"},
      {"/srv/bbs/", "/srv/bbs/USERS.BBS"},
      {"/srv/bbs", "/srv/bbs\\USERS.BBS"},
      {"", "\\USERS.BBS"},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(InDirectory(c.directory, "USERS.BBS"), c.path) << c.directory;
  }
  EXPECT_EQ(DirectoryPrefix("C:\\QBBS"), "C:\\QBBS\\");
  EXPECT_EQ(DirectoryPrefix(""), "\\");
}

}  // namespace
}  // namespace board
