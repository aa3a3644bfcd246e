// SPDX-License-Identifier: MIT
#include "platform/status.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <utility>

namespace platform {
namespace {

// A success carries nothing; every other result carries all it was given,
// through copies, assignments and moves, each copy on its own.
TEST(Status, EveryResultKeepsWhatItWasGivenThroughCopiesAndMoves) {
  const Status ok;
  EXPECT_TRUE(ok.ok());
  EXPECT_EQ(ok.code(), Status::Code::kOk);
  EXPECT_EQ(ok.message(), "");
  EXPECT_EQ(ok.path(), "");
  EXPECT_FALSE(ok.ended());
  EXPECT_TRUE(ok.WithMessage("words").ok());
  // Unlike WithMessage, which leaves a success a success, AsBoardStopped turns even a success into
  // a result with a failure code.
  EXPECT_EQ(ok.AsBoardStopped().code(), Status::Code::kBoardStopped);

  const Status io = Status::IOError("cannot open", "USERS.BBS", ENOENT);
  Status copy = io;
  EXPECT_FALSE(copy.ok());
  EXPECT_EQ(copy.code(), Status::Code::kIOError);
  EXPECT_EQ(copy.error_number(), ENOENT);
  EXPECT_EQ(copy.path(), "USERS.BBS");
  EXPECT_EQ(copy.message(), io.message());
  // The new text must land in the copy alone: io is read again below to show that the two share
  // nothing that can change.
  copy = copy.WithMessage("other words");
  // Only the first 21 characters, the words, a blank and the path, are compared; what follows them
  // is left open.
  EXPECT_EQ(io.message().substr(0, 21), "cannot open USERS.BBS");
  EXPECT_EQ(copy.message(), "other words");
  const Status stopped = io.AsBoardStopped();
  EXPECT_EQ(stopped.code(), Status::Code::kBoardStopped);
  EXPECT_EQ(stopped.path(), "USERS.BBS");
  EXPECT_EQ(io.code(), Status::Code::kIOError);

  Status moved = std::move(copy);
  EXPECT_EQ(moved.message(), "other words");
  // copy has just been moved from, so this also checks that such an object can be assigned to and
  // used again.
  copy = ok;
  EXPECT_TRUE(copy.ok());

  // Endings are carried up like failures.
  const Status ended = Status::Ended();
  EXPECT_FALSE(ended.ok());
  EXPECT_TRUE(ended.ended());
  // The code alone can't tell an ending from a success, so callers have to ask ok() or ended().
  EXPECT_EQ(ended.code(), Status::Code::kOk);
  const Status usage =
      Status::Usage("bad words", Status::Code::kRefused, "the line");
  EXPECT_FALSE(usage.ok());
  EXPECT_TRUE(usage.usage());
  EXPECT_EQ(usage.line(), "the line");
  const Status signal = Status::Interrupted(15, "stop");
  EXPECT_EQ(signal.signal_number(), 15);
  Status assigned;
  assigned = signal;
  EXPECT_EQ(assigned.signal_number(), 15);
  EXPECT_EQ(assigned.message(), "stop");
}

}  // namespace
}  // namespace platform
