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
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ExitStatusOf(c.status), c.exit) << c.status.message();
  }
  EXPECT_FALSE(Status::Ended().ok());  // carried up like a failure
  EXPECT_TRUE(Status::Ended(Status::Code::kRefused).ended());
  EXPECT_FALSE(Status::Refused("x").ended());
}

}  // namespace
}  // namespace maint
