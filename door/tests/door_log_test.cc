// SPDX-License-Identifier: MIT
#include "door/door_log.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/fake_env.h"

namespace door {
namespace {

// Beside the drop file, dated as the maintenance program's log is; lines
// are appended.
TEST(DoorLogTest, ReportsGoBesideTheDropFile) {
  // Only the part behind the last slash or backslash is replaced; a bare or empty name gives a log
  // in the current directory.
  EXPECT_EQ(DoorLogPath("DOOR32.SYS"), "KESTSHOW.LOG");
  EXPECT_EQ(DoorLogPath(""), "KESTSHOW.LOG");
  EXPECT_EQ(DoorLogPath("/srv/enigma/drop/node2/door32.sys"),
            "/srv/enigma/drop/node2/KESTSHOW.LOG");
  EXPECT_EQ(DoorLogPath("C:\\SBBS\\NODE2\\DOOR32.SYS"),
            "C:\\SBBS\\NODE2\\KESTSHOW.LOG");

  platform::FakeEnv env;
  // The fixed clock makes the stamp predictable: month, day and two-digit year, each padded to two
  // digits, as in 03/04/07.
  env.now.year = 2007;
  env.now.month = 3;
  env.now.day = 4;
  env.now.hour = 9;
  env.now.minute = 5;
  ASSERT_TRUE(WriteDoorLog(&env, "node2/door32.sys", "Error 2: a").ok());
  ASSERT_TRUE(WriteDoorLog(&env, "node2/door32.sys", "Error 3: b").ok());
  std::string log;
  ASSERT_TRUE(env.ReadWholeFile("node2/KESTSHOW.LOG", &log).ok());
  // Both lines must be there, so the second call may not truncate the file.
  EXPECT_EQ(log,
            "03/04/07 09:05  Error 2: a\r\n03/04/07 09:05  Error 3: b\r\n");
}

}  // namespace
}  // namespace door
