// SPDX-License-Identifier: MIT
#include "door/exit_status.h"

#include <gtest/gtest.h>

#include <cerrno>

#include "door/line_writer.h"

namespace door {
namespace {

// A failed file operation of the platform becomes DOS's number.
TEST(ExitStatusTest, FileFailuresBecomeDosNumbers) {
  const struct {
    int error_number;
    DoorError error;
  } kCases[] = {
      {ENOENT, kFileNotFound}, {ENOTDIR, kPathNotFound},
      {ELOOP, kPathNotFound},  {EMFILE, kTooManyOpenFiles},
      {EACCES, kAccessDenied}, {EISDIR, kAccessDenied},
      {EINVAL, kAccessDenied}, {EBADF, kInvalidHandle},
      {0, kDiskRead},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(ExitStatusOf(platform::Status::IOError("cannot open", "USERS.BBS",
                                                     c.error_number)),
              c.error)
        << c.error_number;
  }
}

// The other kinds: a command line the door cannot use is "file not found",
// a failed output a write fault, anything else a failed read.
TEST(ExitStatusTest, OtherKinds) {
  EXPECT_EQ(ExitStatusOf(platform::Status::OK()), 0);
  EXPECT_EQ(ExitStatusOf(platform::Status::Refused("--dropfile needs")),
            kFileNotFound);
  EXPECT_EQ(ExitStatusOf(WriteFault("standard output", "hung up (SIGHUP)")),
            kDiskWrite);
  EXPECT_EQ(ExitStatusOf(WriteFault("the caller's line", EACCES)), kDiskWrite);
  EXPECT_EQ(ExitStatusOf(platform::Status::Failure("odd")), kDiskRead);
}

TEST(ExitStatusTest, Reports) {
  EXPECT_EQ(ReportLine(platform::Status::IOError("cannot open", "dorinfo1.def",
                                                 ENOENT)),
            "Error 2: cannot open dorinfo1.def: No such file or directory");
  EXPECT_EQ(ReportLine(platform::Status::IOError(
                "cannot read", "user index 7 of USERS.BBS", 0)),
            "Error 100: cannot read user index 7 of USERS.BBS");
  EXPECT_EQ(ReportLine(WriteFault("the caller's line fd:3", EPIPE)),
            "Error 101: cannot write to the caller's line fd:3: Broken pipe");
  EXPECT_EQ(ReportLine(WriteFault("standard output", 0)),
            "Error 101: cannot write to standard output");
}

}  // namespace
}  // namespace door
