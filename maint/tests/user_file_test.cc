#include "maint/user_file.h"

#include <gtest/gtest.h>

#include "platform/fake_env.h"
#include "platform/fault_injection_env.h"

namespace maint {
namespace {

using board::kUserRecordSize;

UserRecord Named(const std::string& name, uint8_t length) {
  std::string bytes(kUserRecordSize, '\x5A');
  bytes[0] = static_cast<char>(length);
  std::string places = name;
  places.resize(35, ' ');
  bytes.replace(1, 35, places);
  return UserRecord(bytes);
}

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

// A record write that fails part way (here the name, in the first half,
// reaches the disk and the rest does not) leaves the old record whole: a
// record in the file, and a partial last record that the write extends.
TEST(UserFileWrite, FailedWriteLeavesTheOldRecord) {
  const std::string file = Named("Ann Old", 7).bytes() +
                           Named("Bob Old", 7).bytes() +
                           Named("Cid Old", 7).bytes().substr(0, 100);
  for (int64_t number : {2, 3}) {
    for (platform::Fault fault :
         {platform::Fault::kDiskFull, platform::Fault::kIoError}) {
      SCOPED_TRACE("record " + std::to_string(number));
      platform::FakeEnv env;
      env.SetFile("USERS.BBS", file);
      platform::FaultInjectionEnv faulty(&env);
      UserFile users;
      ASSERT_TRUE(users.Open(&faulty, "USERS.BBS").ok());
      UserRecord r;
      ASSERT_TRUE(users.Read(number, &r).ok());
      // Counted from here: the write reads the old record, then writes.
      faulty.FailOperation(2, fault);
      const platform::Status s = users.Write(number, Named("Zed New", 7));
      EXPECT_FALSE(s.ok());
      EXPECT_NE(s.message().find("USERS.BBS"), std::string::npos);
      EXPECT_EQ(env.File("USERS.BBS"), file);
    }
  }
}

// Records read in order are read ahead; a write drops what was read ahead,
// so a record the host changed meanwhile is read as the file holds it.
TEST(UserFile, WritesDropWhatWasReadAhead) {
  platform::FakeEnv env;
  std::string file;
  for (int i = 1; i <= 40; ++i) {
    file += Named("Caller " + std::to_string(i), 9).bytes();
  }
  file += std::string(100, 'p');  // a partial last record of 100 bytes
  env.SetFile("USERS.BBS", file);
  UserFile users;
  ASSERT_TRUE(users.Open(&env, "USERS.BBS").ok());
  ASSERT_EQ(users.count(), 41);
  UserRecord r;
  for (int n = 1; n <= 20; ++n) {
    ASSERT_TRUE(users.Read(n, &r).ok());
    EXPECT_EQ(r.bytes(), file.substr((n - 1) * 158, 158)) << n;
  }
  // Records 21 on are read ahead by now; the host changes record 22.
  std::string& stored = const_cast<std::string&>(env.File("USERS.BBS"));
  stored.replace(21 * 158, 158, Named("Changed", 7).bytes());
  ASSERT_TRUE(users.Read(21, &r).ok());
  ASSERT_TRUE(users.Write(21, r).ok());
  ASSERT_TRUE(users.Read(22, &r).ok());
  EXPECT_EQ(RecordName(r), "Changed");
  for (int n = 23; n <= 41; ++n) ASSERT_TRUE(users.Read(n, &r).ok());
  EXPECT_EQ(r.bytes(), std::string(100, 'p') + std::string(58, '\0'));
  ASSERT_TRUE(users.Close().ok());
}

}  // namespace
}  // namespace maint
