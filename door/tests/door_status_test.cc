/*
 * Checks how a failed platform status turns into a DOS error number, and how that number reaches
 * the user. DoorStatusOf picks the number from the status's errno, while ShortRead and WriteFault
 * build a status of their own. The number opens the report line, and exit_status() gives it to the
 * process.
 */
#include "door/door_status.h"

#include <gtest/gtest.h>

#include <cerrno>

namespace door {
namespace {

// A failed file operation of the platform becomes DOS's number.
TEST(DoorStatusTest, FileFailuresBecomeDosNumbers) {
  // Several errno values share one DOS number, so the mapping cannot be reversed. An errno of 0
  // says nothing about the cause and falls to the disk read error.
  const struct {
    int error_number;
    DoorError error;
  } kCases[] = {
      {ENOENT, DoorError::kFileNotFound},
      {ENOTDIR, DoorError::kPathNotFound},
      {ELOOP, DoorError::kPathNotFound},
      {EMFILE, DoorError::kTooManyOpenFiles},
      {EACCES, DoorError::kAccessDenied},
      {EISDIR, DoorError::kAccessDenied},
      {EINVAL, DoorError::kAccessDenied},
      {EBADF, DoorError::kInvalidHandle},
      {0, DoorError::kDiskRead},
  };
  for (const auto& c : kCases) {
    const DoorStatus s = DoorStatusOf(
        platform::Status::IOError("cannot open", "USERS.BBS", c.error_number));
    EXPECT_EQ(s.error(), c.error) << c.error_number;
  }
  EXPECT_TRUE(DoorStatusOf(platform::Status::OK()).ok());
  // A failure made without any errno takes the same fallback.
  EXPECT_EQ(DoorStatusOf(platform::Status::Failure("odd")).error(),
            DoorError::kDiskRead);
}

// The expected texts end in the C library's wording for the errno, as in "Broken pipe" for EPIPE.
// WriteFault also takes a reason in words, for a fault that has no errno, and its status is 101
// either way.
TEST(DoorStatusTest, Reports) {
  EXPECT_EQ(DoorStatusOf(platform::Status::IOError("cannot open",
                                                   "dorinfo1.def", ENOENT))
                .Report(),
            "Error 2: cannot open dorinfo1.def: No such file or directory");
  EXPECT_EQ(ShortRead("user index 7", "USERS.BBS").Report(),
            "Error 100: cannot read user index 7 of USERS.BBS");
  EXPECT_EQ(WriteFault("the caller's line fd:3", EPIPE).Report(),
            "Error 101: cannot write to the caller's line fd:3: Broken pipe");
  EXPECT_EQ(WriteFault("standard output", "hung up (SIGHUP)").exit_status(),
            101);
  EXPECT_EQ(DoorStatus::OK().exit_status(), 0);
}

}  // namespace
}  // namespace door
