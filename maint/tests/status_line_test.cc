// SPDX-License-Identifier: MIT
#include "maint/commands/status_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace maint {
namespace {

// Builds small log texts and checks what LastSweepInLog reads back from them: whether a sweep ran,
// how it ended and how many messages of each kind it sent. The logs are written as lists of lines,
// and this helper ends each line with CR LF, so an empty list gives an empty log. One table covers
// finished sweeps, a stopped one and runs that are no sweep; a second test covers a log whose
// beginning is cut off.
std::string Log(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\r\n";
  return text;
}

// Opens the second and later runs in these logs, after the time stamp; the first run opens with
// kBegun instead.
const std::string kDashes(79, '-');
const std::string kBegun =
    "03/01/93 02:00  ***** QuickBBS Kestravion Maintence Log file begun  *****";

// In the two-sweep log the Expired msg belongs to the first run, so expired stays 0, while the
// staged and the plain warning both count, giving 2. The time expected is 02:00, when that run
// began, although its last lines are stamped 02:01.
TEST(LastSweepInLog, TellsTheLastSweepByItsLines) {
  const struct {
    const char* name;
    std::vector<std::string> lines;
    bool found, completed;
    std::string when, stopped_by;
    int64_t warned, grace, expired;
    std::string aborted_by;
  } cases[] = {
      {"no log lines", {}, false, false, "", "", 0, 0, 0, ""},
      {"a grant is no sweep",
       {kBegun, "03/01/93 02:00  Processing new user: JOHN SMITH"},
       false,
       false,
       "",
       "",
       0,
       0,
       0,
       ""},
      {"a sweep that sent nothing, on the log's first run",
       {kBegun, "03/01/93 02:00  Update completed"},
       true,
       true,
       "03/01/93 02:00",
       "",
       0,
       0,
       0,
       ""},
      {"the later of two sweeps, with stages and grace",
       {kBegun, "03/01/93 02:00  Expired msg written to: Old One",
        "03/01/93 02:00  Update completed", "03/02/93 02:00  " + kDashes,
        "03/02/93 02:00  Program started",
        "03/02/93 02:00  Warning msg (7 days) written to: Ann Bee",
        "03/02/93 02:00  Warning msg written to: Cy Dee",
        "03/02/93 02:00  Grace msg written to: Ed Eff",
        "03/02/93 02:01  Summary msg written to: Mara Quill",
        "03/02/93 02:01  Update completed"},
       true,
       true,
       "03/02/93 02:00",
       "",
       2,
       1,
       0,
       ""},
      {"a sweep stopped part way",
       {kBegun, "03/01/93 02:00  Warning msg written to: Ann Bee",
        "03/01/93 02:00  Program aborted: Message not posted: MSGHDR.BBS "
        "not found"},
       true,
       false,
       "03/01/93 02:00",
       "Program aborted: Message not posted: MSGHDR.BBS not found",
       1,
       0,
       0,
       ""},
      {"a run aborted after the last sweep may have been the next",
       {kBegun, "03/01/93 02:00  Update completed",
        "03/02/93 02:00  " + kDashes, "03/02/93 02:00  Program started",
        "03/02/93 02:00  Program aborted: another program kept the message "
        "base",
        "03/02/93 09:00  " + kDashes, "03/02/93 09:00  Program started",
        "03/02/93 09:00  Stats report completed"},
       true,
       true,
       "03/01/93 02:00",
       "",
       0,
       0,
       0,
       "another program kept the message base"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const SweepInLog sweep = LastSweepInLog(Log(c.lines));
    EXPECT_EQ(sweep.found, c.found);
    EXPECT_EQ(sweep.completed, c.completed);
    EXPECT_EQ(sweep.when, c.when);
    EXPECT_EQ(sweep.stoppedBy, c.stopped_by);
    EXPECT_EQ(sweep.warned, c.warned);
    EXPECT_EQ(sweep.grace, c.grace);
    EXPECT_EQ(sweep.expired, c.expired);
    // Holds the reason alone, where stoppedBy keeps the words "Program aborted:" in front. The
    // stats run that follows the aborted one does not clear it.
    EXPECT_EQ(sweep.abortedBy, c.aborted_by);
  }
}

TEST(LastSweepInLog, ASweepWhoseStartIsNotInTheTextIsNotWhole) {
  // The tail of a long log: the run began before it.
  const SweepInLog cut =
      LastSweepInLog(Log({"03/01/93 02:00  Warning msg written to: Ann Bee",
                          "03/01/93 02:00  Update completed"}));
  EXPECT_TRUE(cut.found);
  // The run's opening line is not in the text, so messages sent before the cut cannot be counted.
  EXPECT_FALSE(cut.whole);
  EXPECT_TRUE(
      LastSweepInLog(Log({kBegun, "03/01/93 02:00  Update completed"})).whole);
}

}  // namespace
}  // namespace maint
