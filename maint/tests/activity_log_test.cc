// SPDX-License-Identifier: MIT
#include "maint/config/activity_log.h"

#include <gtest/gtest.h>

#include "platform/fake_env.h"

namespace maint {
namespace {

platform::LocalTime At(int year, int month, int day, int hour, int minute) {
  platform::LocalTime t;
  t.year = year;
  t.month = month;
  t.day = day;
  t.hour = hour;
  t.minute = minute;
  return t;
}

TEST(ActivityLogTest, EachLineIsDatedAndAppended) {
  platform::FakeEnv env;
  const ActivityLog log(&env, "C:\\LOGS\\KESTRAVA.LOG");
  env.now = At(1999, 12, 31, 23, 59);
  ASSERT_TRUE(log.WriteLogLine("Update completed").ok());
  // Six minutes later the day, month, year and century have all turned, so the stamp must wrap to
  // year 00 and pad each field to two digits.
  env.now = At(2000, 1, 1, 0, 5);
  // An empty text still makes a line: the stamp, the two blanks and the line end.
  ASSERT_TRUE(log.WriteLogLine("").ok());
  EXPECT_EQ(env.File("C:\\LOGS\\KESTRAVA.LOG"),
            "12/31/99 23:59  Update completed\r\n"
            "01/01/00 00:05  \r\n");
}

TEST(ActivityLogTest, ExistingTextIsKept) {
  platform::FakeEnv env;
  env.SetFile("KESTRAVA.LOG", "earlier text without a line end");
  env.now = At(1993, 3, 3, 14, 5);
  // No line end is put in front of the stamp, so the entry runs on from the unfinished text.
  ASSERT_TRUE(ActivityLog(&env, "KESTRAVA.LOG").WriteLogLine("x").ok());
  EXPECT_EQ(env.File("KESTRAVA.LOG"),
            "earlier text without a line end03/03/93 14:05  x\r\n");
}

}  // namespace
}  // namespace maint
