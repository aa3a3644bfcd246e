// SPDX-License-Identifier: MIT
#include "maint/records/user_file.h"

#include <gtest/gtest.h>

#include <string>

#include "board/tests/user_record_testing.h"
#include "platform/fake_env.h"
#include "platform/fault_injection_env.h"
#include "platform/journal.h"

namespace maint {

using board::UserRecord;

namespace {

using board::kUserRecordSize;

using board::test_support::Named;

TEST(FindUserByName, FirstExactUpperCasedMatch) {
  platform::FakeEnv env;
  std::string file;
  for (int i = 1; i <= 12; ++i) {
    std::string name =
        i == 7 || i == 12 ? "John Smith" : "Other " + std::to_string(i);
    file += Named(name, static_cast<uint8_t>(name.size())).bytes();
  }
  file += Named("Jane Doe ", 9).bytes();
  env.SetFile("USERS.BBS", file);
  UserFile users;
  ASSERT_TRUE(users.Open(&env, "USERS.BBS").ok());
  EXPECT_EQ(users.count(), 13);
  UserRecord r;
  int64_t found;
  ASSERT_TRUE(
      FindUserByName(&users, "JOHN SMITH", users.count(), &r, &found).ok());
  EXPECT_EQ(found, 7);
  EXPECT_EQ(RecordName(r), "John Smith");
  ASSERT_TRUE(
      FindUserByName(&users, "JANE DOE", users.count(), &r, &found).ok());
  EXPECT_EQ(found, 0);
  ASSERT_TRUE(
      FindUserByName(&users, "JANE DOE ", users.count(), &r, &found).ok());
  EXPECT_EQ(found, 13);
}

// The search takes the records a read-ahead run at a time: a match in any
// run, past many runs, in a partial last record, and a name whose length
// byte says more than its 35 places is compared on those places; the found
// record is handed back whole, and a record cut short reads as not found
// past what it holds.
TEST(FindUserByName, FindsTheFirstMatchInEveryRunAndAPartialLastRecord) {
  const std::string long_name(35, 'l');
  struct Case {
    int64_t at;          // the record that holds the name (0: none)
    int64_t records;     // of the file
    size_t last_bytes;   // of its last record (158 for a whole one)
    std::string name;    // as written
    uint8_t length;      // the length byte
    const char* wanted;  // as typed, upper-cased
    int64_t found;
  };
  const Case cases[] = {
      {2, 3, 158, "Ada Brask", 9, "ADA BRASK", 2},
      {1000, 2000, 158, "Ada Brask", 9, "ADA BRASK", 1000},
      {2000, 2000, 158, "Ada Brask", 9, "ADA BRASK", 2000},
      {2000, 2000, 100, "Ada Brask", 9, "ADA BRASK", 2000},
      {500, 900, 158, long_name, 200, "LLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLL",
       500},
      {500, 900, 158, "Ada Brask", 9, "ADA BRAS", 0},
      {0, 900, 120, "", 0, "ADA BRASK", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.at) + " of " + std::to_string(c.records));
    std::string file;
    for (int64_t r = 1; r <= c.records; ++r) {
      const std::string other = "Other " + std::to_string(r);
      std::string bytes =
          r == c.at ? Named(c.name, c.length).bytes()
                    : Named(other, static_cast<uint8_t>(other.size())).bytes();
      bytes[157] = static_cast<char>(r & 0x7F);
      if (r == c.records) bytes.resize(c.last_bytes);
      file += bytes;
    }
    platform::FakeEnv env;
    env.SetFile("USERS.BBS", file);
    UserFile users;
    ASSERT_TRUE(users.Open(&env, "USERS.BBS").ok());
    ASSERT_EQ(users.count(), c.records);
    UserRecord r;
    int64_t found = -1;
    ASSERT_TRUE(
        FindUserByName(&users, c.wanted, users.count(), &r, &found).ok());
    EXPECT_EQ(found, c.found);
    if (found > 0) {
      std::string whole =
          file.substr((found - 1) * kUserRecordSize, kUserRecordSize);
      whole.resize(kUserRecordSize, '\0');
      EXPECT_EQ(r.bytes(), whole);
    }
  }
}

// A record write through the journal that fails, wherever it fails, leaves
// the old record whole or the new one: a record in the file, and a partial
// last record that the write extends.
TEST(UserFile, FailedWriteLeavesTheOldRecord) {
  const std::string file = Named("Ann Old", 7).bytes() +
                           Named("Bob Old", 7).bytes() +
                           Named("Cid Old", 7).bytes().substr(0, 100);
  for (int64_t number : {2, 3}) {
    std::string written = file.substr(0, (number - 1) * kUserRecordSize) +
                          Named("Zed New", 7).bytes();
    if (number == 2) written += file.substr(2 * kUserRecordSize);
    for (platform::Fault fault :
         {platform::Fault::kDiskFull, platform::Fault::kIoError}) {
      for (int k = 1;; ++k) {
        SCOPED_TRACE("record " + std::to_string(number) + ", operation " +
                     std::to_string(k));
        platform::FakeEnv env;
        env.SetFile("USERS.BBS", file);
        platform::FaultInjectionEnv faulty(&env);
        faulty.FailOperation(k, fault);
        platform::Journal journal(&faulty, "KESTRAVA.JNL");
        UserFile users;
        UserRecord r;
        platform::Status s = users.Open(&journal, "USERS.BBS");
        if (s.ok()) s = users.Read(number, &r);
        if (s.ok()) s = users.Write(number, Named("Zed New", 7));
        if (s.ok()) s = journal.Commit();
        users.Close().IgnoreError();  // faults are the point
        journal.Close().IgnoreError();
        const std::string& now = env.File("USERS.BBS");
        if (!faulty.injected()) {
          EXPECT_TRUE(s.ok()) << s.message();
          EXPECT_EQ(now, written);
          break;
        }
        EXPECT_TRUE(now == file || now == written) << s.message();
        if (now == file) {
          EXPECT_FALSE(s.ok());
        }
      }
    }
  }
}

// A write goes through what was read ahead: the record written is read
// back as written, the records after it come from the read-ahead, and a
// record written back unchanged is not written at all.
TEST(UserFile, WritesGoThroughWhatWasReadAhead) {
  platform::FakeEnv env;
  std::string file;
  for (int i = 1; i <= 40; ++i) {
    file += Named("Caller " + std::to_string(i), 9).bytes();
  }
  file += std::string(100, 'p');  // a partial last record of 100 bytes
  env.SetFile("USERS.BBS", file);
  platform::FaultInjectionEnv counting(&env);
  int reads = 0, writes = 0;
  counting.observer = [&](const std::string&, const char* op) {
    reads += std::string(op) == "read";
    writes += std::string(op) == "write";
  };
  UserFile users;
  ASSERT_TRUE(users.Open(&counting, "USERS.BBS").ok());
  ASSERT_EQ(users.count(), 41);
  UserRecord r;
  for (int n = 1; n <= 41; ++n) {
    ASSERT_TRUE(users.Read(n, &r).ok());
    if (n % 2 == 0) {
      const std::string name = "Written " + std::to_string(n);
      ASSERT_TRUE(users.Write(n, Named(name, name.size())).ok());
      ASSERT_TRUE(users.Read(n, &r).ok());
      EXPECT_EQ(RecordName(r), name);
    } else {
      ASSERT_TRUE(users.Write(n, r).ok());  // unchanged
      const std::string expected =
          n == 41 ? std::string(100, 'p') + std::string(58, '\0')
                  : file.substr((n - 1) * 158, 158);
      EXPECT_EQ(r.bytes(), expected) << n;
    }
  }
  // Read ahead 1, 2, 4, 8, 16 records, then the rest: six reads. The
  // partial last record is written whole, unchanged bytes and all.
  EXPECT_EQ(reads, 6);
  EXPECT_EQ(writes, 21);
  ASSERT_TRUE(users.Close().ok());
  EXPECT_EQ(env.File("USERS.BBS").size(), 41u * 158);
}

}  // namespace
}  // namespace maint
