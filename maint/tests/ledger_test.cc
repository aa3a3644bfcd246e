// SPDX-License-Identifier: MIT
#include "maint/records/ledger.h"

#include <string>

#include "board/calendar.h"
#include "gtest/gtest.h"
#include "maint/config/data_formats.h"
#include "platform/fake_env.h"
#include "platform/fault_injection_env.h"
#include "platform/journal.h"

namespace maint {
namespace {

// Checks how a change to a caller's record becomes a CSV line in the ledger, and that the line
// shares the fate of that change. The first tests cover the text alone: times, dates, field order,
// levels and notes. The append tests then pass a Journal to Ledger::Append, which holds the line
// there until Commit writes it or Discard drops it. The fixed time made here sets the fake
// environment's clock and also builds the expected lines, so the two can be compared byte for
// byte.
platform::LocalTime At(int offset_seconds) {
  platform::LocalTime t;
  t.year = 2026;
  t.month = 12;
  t.day = 21;
  t.hour = 6;
  t.minute = 4;
  t.second = 5;
  t.utcOffsetSeconds = offset_seconds;
  return t;
}

TEST(LedgerTimeTest, LocalTimeWithItsOffset) {
  EXPECT_EQ(LedgerTime(At(0)), "2026-12-21T06:04:05+00:00");
  EXPECT_EQ(LedgerTime(At(3600)), "2026-12-21T06:04:05+01:00");
  // The offset is -12600 seconds. Its sign stands once, before the hours, and the minutes are
  // written without one; the clock time itself is not shifted.
  EXPECT_EQ(LedgerTime(At(-(3 * 3600 + 30 * 60))), "2026-12-21T06:04:05-03:30");
  EXPECT_EQ(LedgerTime(At(5 * 3600 + 45 * 60)), "2026-12-21T06:04:05+05:45");
}

TEST(LedgerDateTest, DatesNeverAndNone) {
  int32_t day = 0;
  ASSERT_TRUE(board::DateToDayNumber("03-15-1992", &day));
  EXPECT_EQ(LedgerDate(day), "1992-03-15");
  EXPECT_EQ(LedgerDate(board::kDayPermanent), "never");
  EXPECT_EQ(LedgerDate(board::kDayUnset), "none");
  EXPECT_EQ(LedgerDate(board::kDayExpired), "none");
  // Only the exact permanent value reads as never; one day past it is no date at all.
  EXPECT_EQ(LedgerDate(board::kDayPermanent + 1), "none");
}

TEST(LedgerLineTest, FieldsInTheHeadersOrder) {
  int32_t old_day = 0, new_day = 0;
  ASSERT_TRUE(board::DateToDayNumber("03-15-1992", &old_day));
  ASSERT_TRUE(board::DateToDayNumber("03-15-1993", &new_day));
  LedgerEntry e;
  e.event = "extended";
  e.recordNumber = 4;
  // The name is in the board's own character set, where byte 82 is an accented e; the ledger line
  // must carry it as the UTF-8 pair C3 A9.
  e.name = "Ren\x82 Smith";
  e.level = "2";
  e.oldExpiry = old_day;
  e.newExpiry = new_day;
  // This flag decides whether the credit field is filled; the sweep entry below leaves it unset
  // and gets an empty field.
  e.hasCredit = true;
  e.creditAdded = 25;
  e.note = "paid 10 EUR, bank transfer";
  const std::string line = LedgerLine(At(3600), e);
  EXPECT_EQ(line,
            "2026-12-21T06:04:05+01:00,extended,4,Ren\xC3\xA9 Smith,2,"
            "1992-03-15,1993-03-15,25,\"paid 10 EUR, bank transfer\"\r\n");
  // Both lines go through the CSV parser, so the comma inside the quoted note does not count as a
  // field break.
  const auto header = ParseCsv(std::string(kLedgerHeader) + "\r\n");
  const auto fields = ParseCsv(line);
  ASSERT_EQ(header.size(), 1u);
  ASSERT_EQ(fields.size(), 1u);
  EXPECT_EQ(header[0].fields.size(), fields[0].fields.size());

  // Level, credit and note are left out here. Their commas must remain, or the later fields would
  // move to the wrong columns.
  LedgerEntry sweep;
  sweep.event = "expired";
  sweep.recordNumber = 9;
  sweep.name = "A";
  sweep.oldExpiry = old_day;
  sweep.newExpiry = board::kDayExpired;
  EXPECT_EQ(LedgerLine(At(0), sweep),
            "2026-12-21T06:04:05+00:00,expired,9,A,,1992-03-15,none,,\r\n");
}

TEST(LevelOfSecurityTest, OnlyALevelOfItsOwn) {
  Settings s;
  // The index is the level: 30 stands at index 1 and 60 at index 5, while 40 stands at both 2 and
  // 3 and so names neither.
  s.upgUserSec = {0, 30, 40, 40, 50, 60};
  EXPECT_EQ(LevelOfSecurity(s, 30), "1");
  EXPECT_EQ(LevelOfSecurity(s, 60), "5");
  EXPECT_EQ(LevelOfSecurity(s, 40), "");  // levels 2 and 3 share it
  EXPECT_EQ(LevelOfSecurity(s, 20), "");
}

TEST(CheckNoteTest, TextOfAtMost200Characters) {
  EXPECT_TRUE(CheckNote("").ok());
  EXPECT_TRUE(CheckNote("paid 10 EUR, bank transfer").ok());
  EXPECT_TRUE(CheckNote(std::string(200, 'x')).ok());
  // 200 characters of two bytes each.
  std::string accents;
  // This makes 400 bytes, which pass because the limit counts characters.
  for (int i = 0; i < 200; ++i) accents += "\xC3\xA9";
  EXPECT_TRUE(CheckNote(accents).ok());
  EXPECT_EQ(CheckNote(accents + "x").message(),
            "the note is 201 characters long; at most 200 are kept");
  // In turn: Latin-1 bytes, a sequence cut short, an overlong form, a surrogate, and a code point
  // above U+10FFFF.
  for (const char* bad :
       {"\xE9t\xE9", "\xC3", "\xC0\xAF", "\xED\xA0\x80", "\xF4\x90\x80\x80"}) {
    EXPECT_EQ(CheckNote(bad).message(), "the note is not UTF-8 text") << bad;
  }
  // The last one is valid UTF-8 for U+009B, so the encoding check lets it through and the control
  // check has to catch it.
  for (const char* control : {"a\nb", "a\tb", "\x7f", "\xC2\x9B"}) {
    EXPECT_EQ(CheckNote(control).message(),
              "the note holds a control code (a line end or a tab, say)")
        << control;
  }
}

// The line is held with the change: committed it is in the file, dropped
// it is not, and only a ledger that was empty gets the header.
TEST(LedgerAppendTest, TheLineGoesWithItsChange) {
  platform::FakeEnv env;
  env.now = At(0);
  Settings settings;
  settings.ledger = true;
  settings.logDirectory = "LOGS\\";
  Ledger ledger(settings);
  EXPECT_EQ(ledger.path(), "LOGS\\KESTRAVA.LDG");
  LedgerEntry e;
  e.event = "granted";
  e.recordNumber = 2;
  e.name = "JOHN SMITH";
  e.oldExpiry = board::kDayUnset;
  e.newExpiry = board::kDayPermanent;
  const std::string header = std::string(kLedgerHeader) + "\r\n";
  const std::string line = LedgerLine(env.now, e);

  platform::Journal change(&env, "KESTRAVA.JNL");
  ASSERT_TRUE(ledger.Append(&env, &change, e).ok());
  // Created empty; the line waits for the commit.
  EXPECT_EQ(env.File("LOGS\\KESTRAVA.LDG"), "");
  // After the discard the commit has nothing to write. The ledger stays empty, so the next append
  // must still bring the header.
  change.Discard();
  ASSERT_TRUE(change.Commit().ok());
  EXPECT_EQ(env.File("LOGS\\KESTRAVA.LDG"), "");

  ASSERT_TRUE(ledger.Append(&env, &change, e).ok());
  // The file is still empty on disk at this second append, yet the header may come only once, so
  // the line already held has to count.
  ASSERT_TRUE(ledger.Append(&env, &change, e).ok());
  ASSERT_TRUE(change.Commit().ok());
  EXPECT_EQ(env.File("LOGS\\KESTRAVA.LDG"), header + line + line);
  ASSERT_TRUE(ledger.Append(&env, &change, e).ok());
  ASSERT_TRUE(change.Commit().ok());
  EXPECT_EQ(env.File("LOGS\\KESTRAVA.LDG"), header + line + line + line);
  EXPECT_FALSE(env.HasFile("KESTRAVA.JNL"));
}

// A power loss at every point of a change that begins the ledger: once
// recovered, the ledger holds the line exactly when the record holds the
// change, whatever the disk kept of what was not synced.
TEST(LedgerAppendTest, APowerLossKeepsTheLineWithItsChange) {
  using platform::FaultInjectionEnv;
  using Survival = FaultInjectionEnv::Survival;
  // Beside the log, away from the journal's directory, whose sync does not
  // make the ledger's entry durable.
  Settings settings;
  settings.ledger = true;
  settings.logDirectory = "LOGS\\";
  LedgerEntry e;
  e.event = "granted";
  e.recordNumber = 2;
  e.name = "JOHN SMITH";
  const std::string line =
      std::string(kLedgerHeader) + "\r\n" + LedgerLine(At(0), e);
  // The record's new bytes and the ledger line go through one journal and one commit, which ties
  // them together. The first failing step ends the work and its status is returned.
  const auto change = [&](platform::Env* env) {
    platform::Journal journal(env, "KESTRAVA.JNL");
    std::unique_ptr<platform::RandomAccessFile> users;
    platform::Status s = journal.OpenHeld("USERS.BBS", &users);
    if (s.ok()) s = users->WriteAt(0, "new");
    if (s.ok()) s = Ledger(settings).Append(env, &journal, e);
    if (s.ok()) s = journal.Commit();
    return s;
  };
  int points = 0;
  {
    platform::FakeEnv fake;
    fake.now = At(0);
    fake.SetFile("USERS.BBS", "old");
    fake.SetFile("LOGS\\KESTRAVA.LOG", "");
    FaultInjectionEnv env(&fake);
    // Point 0 never comes, so this run completes; it shows that the change works and counts the
    // points for the loop below.
    env.PowerLossAt(0);
    ASSERT_TRUE(change(&env).ok());
    ASSERT_EQ(fake.File("LOGS\\KESTRAVA.LDG"), line);
    points = env.points();
  }
  ASSERT_GT(points, 0);
  // The check in the loop would also hold if every loss ended the same way, so both outcomes must
  // be seen at least once.
  bool kept_some = false, undone_some = false;
  for (int k = 1; k <= points; ++k) {
    for (Survival survival : {Survival::kDropAll, Survival::kKeepAll,
                              Survival::kTearLast, Survival::kSome}) {
      SCOPED_TRACE("power lost at point " + std::to_string(k));
      platform::FakeEnv fake;
      fake.now = At(0);
      fake.SetFile("USERS.BBS", "old");
      fake.SetFile("LOGS\\KESTRAVA.LOG", "");
      FaultInjectionEnv env(&fake);
      env.PowerLossAt(k);
      // The change may well fail once the power is gone; only what is left on the disk matters
      // here.
      change(&env).IgnoreError();
      ASSERT_TRUE(env.crashed());
      // Puts the surviving state back into the plain environment. A path without bytes is a file
      // that did not survive, so it is removed.
      for (const auto& [path, bytes] : env.StateAfterPowerLoss(survival, 1)) {
        if (bytes) {
          fake.SetFile(path, *bytes);
        } else if (fake.HasFile(path)) {
          ASSERT_TRUE(fake.RemoveFile(path).ok());
        }
      }
      platform::Journal::Recovery recovery;
      ASSERT_TRUE(
          platform::Journal::Recover(&fake, "KESTRAVA.JNL", &recovery,
                                     {"USERS.BBS", "LOGS\\KESTRAVA.LDG"})
              .ok());
      const std::string users = fake.File("USERS.BBS");
      ASSERT_TRUE(users == "old" || users == "new") << users;
      // The loss may have taken the newly created ledger with it; a missing file counts as an
      // empty one.
      const std::string ledger = fake.HasFile("LOGS\\KESTRAVA.LDG")
                                     ? fake.File("LOGS\\KESTRAVA.LDG")
                                     : "";
      EXPECT_EQ(ledger, users == "new" ? line : "");
      (users == "new" ? kept_some : undone_some) = true;
    }
  }
  EXPECT_TRUE(kept_some);
  EXPECT_TRUE(undone_some);
}

TEST(LedgerAppendTest, OffWritesNothing) {
  platform::FakeEnv env;
  Settings settings;
  Ledger ledger(settings);
  platform::Journal change(&env, "KESTRAVA.JNL");
  LedgerEntry e;
  // With the ledger off, Append still reports success, so a caller need not ask about the setting
  // first.
  ASSERT_TRUE(ledger.Append(&env, &change, e).ok());
  ASSERT_TRUE(change.Commit().ok());
  EXPECT_FALSE(env.HasFile("KESTRAVA.LDG"));
}

}  // namespace
}  // namespace maint
