// SPDX-License-Identifier: MIT
#include "board/record_file.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "platform/fake_env.h"
#include "platform/fault_injection_env.h"

namespace board {
namespace {

std::string Records(const std::string& letters, size_t size) {
  std::string bytes;
  for (char c : letters) bytes += std::string(size, c);
  return bytes;
}

// Records of 10 bytes; a file of 2.5 records counts 2, of 2.6 counts 3.
TEST(RecordFile, NumbersFromOneAndReadsShortOnlyWhereTheFileEnds) {
  platform::FakeEnv env;
  env.SetFile("F.BBS", Records("ab", 10) + "ccccc");
  RecordFile file(10);
  ASSERT_TRUE(file.Open(&env, "F.BBS").ok());
  EXPECT_EQ(file.count(), 2);
  std::string_view bytes;
  ASSERT_TRUE(file.Read(1, &bytes).ok());
  EXPECT_EQ(bytes, std::string(10, 'a'));
  ASSERT_TRUE(file.Read(3, &bytes).ok());
  EXPECT_EQ(bytes, "ccccc");
  ASSERT_TRUE(file.Read(4, &bytes).ok());
  EXPECT_EQ(bytes, "");
  ASSERT_TRUE(file.Close().ok());

  env.SetFile("F.BBS", Records("ab", 10) + "cccccc");
  ASSERT_TRUE(file.Open(&env, "F.BBS").ok());
  EXPECT_EQ(file.count(), 3);
  int64_t visited = 0;
  ASSERT_TRUE(file.ForEach([&](int64_t r, std::string_view b) {
                    EXPECT_EQ(b[0], "abc"[r - 1]);
                    ++visited;
                  })
                  .ok());
  EXPECT_EQ(visited, 3);
  ASSERT_TRUE(file.Close().ok());
}

// A read that brings back less than the file holds never passes for the
// end of the file, wherever the read-ahead stands.
TEST(RecordFile, AShortReadOfWhatTheFileHoldsFails) {
  // Reads of 1, 2 and 4 records; each brings back half.
  for (int k = 1; k <= 3; ++k) {
    platform::FakeEnv fake;
    fake.SetFile("F.BBS", Records("abcdefgh", 10));
    platform::FaultInjectionEnv env(&fake);
    RecordFile file(10, 40);
    ASSERT_TRUE(file.Open(&env, "F.BBS").ok());
    env.FailOperation(k, platform::Fault::kShortRead);
    platform::Status s;
    for (int64_t r = 1; r <= 8 && s.ok(); ++r) {
      std::string_view bytes;
      s = file.Read(r, &bytes);
      if (s.ok()) {
        EXPECT_EQ(bytes, std::string(10, "abcdefgh"[r - 1]));
      }
    }
    EXPECT_TRUE(env.injected()) << k;
    EXPECT_NE(s.message().find("short read from F.BBS"), std::string::npos)
        << k << ": " << s.message();
    ASSERT_TRUE(file.Close().ok());
  }
}

// A write goes through what was read ahead, and a record the file holds as
// it is is not written again.
TEST(RecordFile, WritesGoThroughTheReadAhead) {
  platform::FakeEnv fake;
  fake.SetFile("F.BBS", Records("abcd", 10) + "eeeee");
  platform::FaultInjectionEnv env(&fake);
  RecordFile file(10, 100, 10);
  ASSERT_TRUE(file.Open(&env, "F.BBS").ok());
  std::string_view bytes;
  ASSERT_TRUE(file.Read(1, &bytes).ok());
  const int writes = env.writes();
  ASSERT_TRUE(file.Write(2, std::string(10, 'b')).ok());
  EXPECT_EQ(env.writes(), writes);
  ASSERT_TRUE(file.Write(3, std::string(10, 'X')).ok());
  ASSERT_TRUE(file.Write(5, std::string(10, 'Y')).ok());  // now whole
  EXPECT_EQ(env.writes(), writes + 2);
  ASSERT_TRUE(file.Read(3, &bytes).ok());
  EXPECT_EQ(bytes, std::string(10, 'X'));
  ASSERT_TRUE(file.Read(5, &bytes).ok());
  EXPECT_EQ(bytes, std::string(10, 'Y'));
  EXPECT_EQ(file.count(), 5);
  ASSERT_TRUE(file.Close().ok());
  EXPECT_EQ(fake.File("F.BBS"), Records("abXdY", 10));
}

}  // namespace
}  // namespace board
