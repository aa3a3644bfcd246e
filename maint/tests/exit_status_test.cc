// SPDX-License-Identifier: MIT
#include "maint/exit_status.h"

#include <gtest/gtest.h>

namespace maint {
namespace {

using platform::Status;

// Each kind of result, and each kind of ending already shown, ends the run
// with its own status.
TEST(ExitStatusOf, EachKindEndsAsTheProgramSays) {
  const struct {
    Status status;
    int exit;
  } cases[] = {
      {Status::OK(), 0},
      {Status::Ended(), 0},
      {Status::IOError("cannot read", "USERS.BBS", 5), 1},
      {Status::Failure("no date slot"), 1},
      {Status::Refused("the date argument"), 2},
      {Status::Ended(Status::Code::kRefused, "Improper syntax"), 2},
      {Status::BoardStopped("locked"), 3},
      {Status::Ended(Status::Code::kBoardStopped, "not found"), 3},
      {Status::Interrupted(15, "stopped"), 143},
      {Status::OutputFailed("cannot write to standard output"), 1},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ExitStatusOf(c.status), c.exit) << c.status.message();
  }
  EXPECT_FALSE(Status::Ended().ok());  // carried up like a failure
  EXPECT_TRUE(Status::Ended(Status::Code::kRefused).ended());
  EXPECT_FALSE(Status::Refused("x").ended());
}

Status RefuseThenGoOn(const Status& refusal, bool* went_on) {
  RETURN_IF_ERROR(refusal);
  *went_on = true;
  return Status::OK();
}

// A command's refusal for the usage screen is carried up to the dispatcher
// with the kind of ending, the screen's message and the stderr line.
TEST(ExitStatusOf, UsageEndingIsCarriedUp) {
  bool went_on = false;
  const Status s = RefuseThenGoOn(
      Status::Usage("User: JOHN not found", Status::Code::kBoardStopped,
                    "JOHN not found in USERS.BBS"),
      &went_on);
  EXPECT_FALSE(went_on);
  EXPECT_TRUE(s.usage());
  EXPECT_FALSE(s.ended());  // the screen is not shown yet
  EXPECT_EQ(s.code(), Status::Code::kBoardStopped);
  EXPECT_EQ(s.message(), "User: JOHN not found");
  EXPECT_EQ(s.line(), "JOHN not found in USERS.BBS");
  EXPECT_FALSE(Status::Refused("x").usage());
}

}  // namespace
}  // namespace maint
