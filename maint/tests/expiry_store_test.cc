// SPDX-License-Identifier: MIT
#include "maint/records/expiry_store.h"

#include <gtest/gtest.h>

#include "board/calendar.h"
#include "platform/coding.h"
#include "platform/fake_env.h"
#include "platform/fault_injection_env.h"
#include "platform/journal.h"

namespace maint {

using board::UserRecord;

namespace {

using board::kDayExpired;
using board::kDayUnset;

class ExternalStoreTest : public ::testing::Test {
 protected:
  ExternalStoreTest() {
    env_.SetFile("D:\\DATES\\KESTRAVA.DAT", "");
    env_.SetFile("D:\\BBS\\ALIAS.BBS", std::string(120 * 36, 'a'));
  }
  ExpiryStore Store(platform::Env* env) {
    return ExpiryStore(env, kDateFile, "D:\\BBS\\");
  }
  static constexpr char kDateFile[] = "D:\\DATES\\KESTRAVA.DAT";
  platform::FakeEnv env_;
};

TEST_F(ExternalStoreTest, AllocationAppendsAliasRecordAndDateGoesToSlot) {
  ExpiryStore store = Store(&env_);
  UserRecord r;
  ASSERT_TRUE(store.AllocateDateSlot(&r).ok());
  EXPECT_EQ(r.dateSlot(), 121);
  EXPECT_EQ(env_.File("D:\\BBS\\ALIAS.BBS").size(), 121u * 36);
  EXPECT_EQ(env_.File("D:\\BBS\\ALIAS.BBS").substr(120 * 36),
            std::string(36, ' '));
  EXPECT_EQ(env_.File("D:\\DATES\\KESTRAVA.DAT"), "");  // nothing yet
  ASSERT_TRUE(store.WriteExpiry(&r, 142869).ok());
  const std::string& dates = env_.File("D:\\DATES\\KESTRAVA.DAT");
  ASSERT_EQ(dates.size(), 484u);
  EXPECT_EQ(platform::DecodeSigned32(dates.data() + 480), 142869);
  int32_t day;
  ASSERT_TRUE(store.ReadExpiry(r, &day).ok());
  EXPECT_EQ(day, 142869);

  UserRecord second;
  ASSERT_TRUE(store.AllocateDateSlot(&second).ok());
  EXPECT_EQ(second.dateSlot(), 122);
  EXPECT_EQ(second.recordExpiry(), 0);  // the birthday field is left alone
  ASSERT_TRUE(store.Close().ok());
}

TEST_F(ExternalStoreTest, ReadsOfMissingOrInvalidSlots) {
  env_.SetFile("D:\\DATES\\KESTRAVA.DAT", std::string(8, '\x11') + "\x01\x02");
  ExpiryStore store = Store(&env_);
  UserRecord r;
  int32_t day = 5;
  r.set_dateSlot(0);
  ASSERT_TRUE(store.ReadExpiry(r, &day).ok());
  EXPECT_EQ(day, kDayUnset);
  // A torn last record and a slot beyond the end hold no date: the run
  // stops rather than take the date as 0, which would expire the caller.
  for (int slot : {3, 100}) {
    r.set_dateSlot(slot);
    day = 5;
    platform::Status s = store.ReadExpiry(r, &day);
    EXPECT_EQ(s.code(), platform::Status::Code::kBoardStopped);
    EXPECT_EQ(s.message(),
              "D:\\DATES\\KESTRAVA.DAT holds no date for dateSlot " +
                  std::to_string(slot));
    EXPECT_EQ(day, 5);
  }
  std::string bytes = r.bytes();
  bytes[153] = '\x80';  // a negative slot is never an offset
  UserRecord negative(bytes);
  EXPECT_FALSE(ExpiryStore::HasDateSlot(negative));
  ASSERT_TRUE(store.ReadExpiry(negative, &day).ok());
  EXPECT_EQ(day, kDayUnset);
  EXPECT_FALSE(store.WriteExpiry(&negative, 5).ok());
}

// A fault on the date file: a short read of a record the file holds is a
// failure (never a caller without a date).
TEST_F(ExternalStoreTest, FaultsLeaveWholeDates) {
  // 1100 whole dates and a partial last record; dates are read in blocks,
  // so the short read takes slot 1000, near the end of the first block.
  std::string dates;
  for (uint32_t slot = 1; slot <= 1100; ++slot) {
    dates += platform::Fixed32Bytes(142800 + slot);
  }
  dates += "\x01\x02";
  struct Case {
    int slot;
    platform::Fault fault;
    int operation;  // 1 open, 2 length, 3 first read, 4 write
    bool writes;
  };
  const Case cases[] = {
      {1000, platform::Fault::kShortRead, 3, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("slot " + std::to_string(c.slot) + ", operation " +
                 std::to_string(c.operation));
    env_.SetFile("D:\\DATES\\KESTRAVA.DAT", dates);
    platform::FaultInjectionEnv faulty(&env_);
    faulty.FailOperation(c.operation, c.fault);
    ExpiryStore store = Store(&faulty);
    UserRecord r;
    r.set_dateSlot(c.slot);
    int32_t day = 7;
    const platform::Status s = c.writes ? store.WriteExpiry(&r, 0x7EADBEEF)
                                        : store.ReadExpiry(r, &day);
    EXPECT_FALSE(s.ok());
    EXPECT_NE(s.message().find("KESTRAVA.DAT"), std::string::npos);
    EXPECT_EQ(day, 7);
    EXPECT_EQ(env_.File("D:\\DATES\\KESTRAVA.DAT"), dates);
  }
}

// Through a journal a date write that fails, wherever it fails, leaves the
// old date or the new one, whole, and no journal behind; slot 1101 is the
// partial last record, 1102 lies beyond the end.
TEST_F(ExternalStoreTest, JournaledWritesLeaveWholeDates) {
  std::string dates;
  for (uint32_t slot = 1; slot <= 1100; ++slot) {
    dates += platform::Fixed32Bytes(142800 + slot);
  }
  dates += "\x01\x02";
  const std::string journal_path = "D:\\DATES\\KESTRAVA.JNL";
  for (int slot : {2, 1101, 1102}) {
    std::string written = dates;
    written.resize(std::max<size_t>(written.size(), slot * 4u), '\0');
    written.replace((slot - 1) * 4, 4, platform::Fixed32Bytes(0x7EADBEEF));
    for (platform::Fault fault :
         {platform::Fault::kIoError, platform::Fault::kDiskFull}) {
      for (int k = 1;; ++k) {
        SCOPED_TRACE("slot " + std::to_string(slot) + ", operation " +
                     std::to_string(k));
        env_.SetFile(kDateFile, dates);
        platform::FaultInjectionEnv faulty(&env_);
        faulty.FailOperation(k, fault);
        platform::Journal journal(&faulty, journal_path);
        ExpiryStore store(&faulty, &journal, kDateFile, "D:\\BBS\\");
        UserRecord r;
        r.set_dateSlot(slot);
        platform::Status s = store.WriteExpiry(&r, 0x7EADBEEF);
        if (s.ok()) s = journal.Commit();
        journal.Close().IgnoreError();  // faults are the point
        // An emptied journal is not whole: the next run only removes it. One
        // whose removal failed is that of a complete change, which the next
        // run keeps.
        if (env_.HasFile(journal_path) && !env_.File(journal_path).empty()) {
          EXPECT_NE(s.message().find("must be confirmed by the next run"),
                    std::string::npos)
              << s.message();
          EXPECT_EQ(env_.File(kDateFile), written);
          platform::Journal::Recovery recovery;
          platform::Status r =
              platform::Journal::Recover(&env_, journal_path, &recovery);
          EXPECT_TRUE(r.ok()) << r.message();
          EXPECT_EQ(recovery, platform::Journal::Recovery::kKept);
        }
        if (env_.HasFile(journal_path)) {
          ASSERT_TRUE(env_.RemoveFile(journal_path).ok());
        }
        const std::string& now = env_.File(kDateFile);
        if (!faulty.injected()) {
          EXPECT_TRUE(s.ok()) << s.message();
          EXPECT_EQ(now, written);
          break;
        }
        EXPECT_TRUE(now == dates || now == written) << s.message();
      }
    }
  }
}

TEST_F(ExternalStoreTest, AllocationRefusedWhenAliasIsFull) {
  env_.SetFile("D:\\BBS\\ALIAS.BBS", std::string(32767 * 36, ' '));
  ExpiryStore store = Store(&env_);
  UserRecord r;
  platform::Status s = store.AllocateDateSlot(&r);
  EXPECT_FALSE(s.ok());
  EXPECT_FALSE(s.ended());
  EXPECT_NE(s.message().find("32767"), std::string::npos);
  EXPECT_EQ(r.dateSlot(), 0);
  EXPECT_EQ(env_.File("D:\\BBS\\ALIAS.BBS").size(), 32767u * 36);
}

// Dates are read a block at a time and a few blocks are kept: what comes
// back must always be what the file holds, whatever was read or written
// before, across blocks and past the file's end.
TEST_F(ExternalStoreTest, KeptBlocksFollowEveryWrite) {
  std::string dates;
  for (int slot = 1; slot <= 20000; ++slot) {
    dates += platform::Fixed32Bytes(static_cast<uint32_t>(slot * 7));
  }
  env_.SetFile("D:\\DATES\\KESTRAVA.DAT", dates);
  ExpiryStore store = Store(&env_);
  ASSERT_TRUE(store.Open().ok());
  UserRecord r;
  // Slots far apart (more blocks than are kept), then back.
  for (int slot : {1, 19999, 1025, 5000, 9000, 13000, 17000, 3000, 7000, 11000,
                   15000, 1, 20000, 19999}) {
    r.set_dateSlot(slot);
    int32_t day;
    ASSERT_TRUE(store.ReadExpiry(r, &day).ok());
    EXPECT_EQ(day, slot * 7) << slot;
  }
  // A write shows at once, in a kept block and in one read later.
  r.set_dateSlot(1025);
  ASSERT_TRUE(store.WriteExpiry(&r, kDayExpired).ok());
  int32_t day;
  ASSERT_TRUE(store.ReadExpiry(r, &day).ok());
  EXPECT_EQ(day, kDayExpired);
  // Past the end, in the last block: the gap reads as zero (not as a
  // date), the new record as written.
  r.set_dateSlot(20003);
  ASSERT_TRUE(store.WriteExpiry(&r, 142869).ok());
  ASSERT_TRUE(store.ReadExpiry(r, &day).ok());
  EXPECT_EQ(day, 142869);
  r.set_dateSlot(20001);
  ASSERT_TRUE(store.ReadExpiry(r, &day).ok());
  EXPECT_EQ(day, 0);
  ASSERT_TRUE(store.Close().ok());
  EXPECT_EQ(env_.File("D:\\DATES\\KESTRAVA.DAT").size(), 20003u * 4);
}

// Held date writes: a date read back is the one written, a block read over
// writes its dates first, Flush and Close write the rest, and the file ends
// as written one date at a time; a date past what the block holds goes to
// the file at once.
TEST_F(ExternalStoreTest, HeldDatesReachTheFileWhole) {
  std::string dates;
  for (int slot = 1; slot <= 20000; ++slot) {
    dates += platform::Fixed32Bytes(static_cast<uint32_t>(slot * 7));
  }
  env_.SetFile(kDateFile, dates);
  std::string expected = dates;
  ExpiryStore store = Store(&env_);
  ASSERT_TRUE(store.Open().ok());
  store.HoldDateWrites();
  UserRecord r;
  auto write = [&](int slot, int32_t day) {
    r.set_dateSlot(slot);
    int32_t read;
    // As the sweep does, the date is read before it is written (none past
    // the file's end).
    if (slot <= 20000) {
      ASSERT_TRUE(store.ReadExpiry(r, &read).ok());
    }
    ASSERT_TRUE(store.WriteExpiry(&r, day).ok());
    ASSERT_TRUE(store.ReadExpiry(r, &read).ok());
    EXPECT_EQ(read, day) << slot;
    expected.resize(std::max<size_t>(expected.size(), slot * 4u), '\0');
    expected.replace((slot - 1) * 4, 4,
                     platform::Fixed32Bytes(static_cast<uint32_t>(day)));
  };
  write(3, kDayExpired);
  write(900, 142869);                      // the same block as slot 3
  EXPECT_EQ(env_.File(kDateFile), dates);  // held
  // Nine more blocks: the first is read over and written.
  for (int slot = 2000; slot < 20000; slot += 2000) write(slot, 142870);
  const std::string& now = env_.File(kDateFile);
  EXPECT_EQ(now.substr(0, 4096), expected.substr(0, 4096));
  EXPECT_NE(now, expected);
  ASSERT_TRUE(store.Flush().ok());
  EXPECT_EQ(env_.File(kDateFile), expected);
  write(5, 142871);
  write(20003, 142872);  // past the end: written at once
  EXPECT_EQ(env_.File(kDateFile).size(), 20003u * 4);
  EXPECT_EQ(env_.File(kDateFile).substr(20000 * 4), expected.substr(20000 * 4));
  ASSERT_TRUE(store.Close().ok());
  EXPECT_EQ(env_.File(kDateFile), expected);
}

TEST(InRecordStore, UsesTheBirthdayField) {
  platform::FakeEnv env;
  ExpiryStore store(&env, "", "");
  EXPECT_FALSE(store.external());
  UserRecord r;
  ASSERT_TRUE(store.WriteExpiry(&r, 999999).ok());
  EXPECT_EQ(r.recordExpiry(), 999999);
  int32_t day;
  ASSERT_TRUE(store.ReadExpiry(r, &day).ok());
  EXPECT_EQ(day, 999999);
}

}  // namespace
}  // namespace maint
