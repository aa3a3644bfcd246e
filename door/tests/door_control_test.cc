// SPDX-License-Identifier: MIT
#include "door/door_control.h"

#include <gtest/gtest.h>

#include "platform/fake_env.h"

namespace door {
namespace {

// Feeds made-up control text and single lines to the control file reader and checks the paths and
// the host that come out. The whole-file tests go through this helper, which puts the text in an
// in-memory environment, opens it as a file and returns the filled DoorControl. The tables for
// ControlValue and ReadHostLine skip the file and try one line at a time. The helper checks with
// EXPECT_TRUE because ASSERT_TRUE cannot be used in a function that returns a value.
DoorControl ReadControlText(const std::string& text) {
  platform::FakeEnv env;
  env.SetFile("KESTRAVA.CTL", text);
  std::unique_ptr<platform::RandomAccessFile> file;
  EXPECT_TRUE(env.OpenRandomAccess("KESTRAVA.CTL",
                                   platform::AccessMode::kReadOnly, &file)
                  .ok());
  TextFileReader reader(file.get(), "KESTRAVA.CTL");
  DoorControl control;
  EXPECT_TRUE(ReadDoorControl(&reader, &control).ok());
  return control;
}

// Columns count from 1 and EXTDATEDIR is ten characters long, so the search for a value starts
// right behind the key, with or without a separator. The value ends at the first blank or tab. In
// "EXTDATED/x D:\BBS" the slash stands in column 9, too early to count, so the D in column 12
// begins the value.
TEST(ControlValueTest, ValueRules) {
  const struct {
    const char* line;
    const char* value;
  } kCases[] = {
      {"EXTDATEDIR D:\\BBS\\", "D:\\BBS\\"},
      {"EXTDATEDIRD:\\BBS", "D:\\BBS"},
      // Lower case, digits and signs before the first capital are passed
      // over.
      {"EXTDATEDIR  x1-D:\\BBS trailing", "D:\\BBS"},
      {"EXTDATEDIR d:\\bbs", ""},
      {"EXTDATEDIR", ""},
      {"EXTDATEDIR \t/srv/bbs/\tx", "/srv/bbs/"},
      // A "/" begins a POSIX path wherever it stands from column 11 on,
      // as a capital letter begins a DOS one: the first of the two wins.
      {"EXTDATEDIR x/srv/Bbs", "/srv/Bbs"},
      {"EXTDATEDIR=/srv/bbs/dates", "/srv/bbs/dates"},
      {"QbbsBbsDir=/srv/bbs", "/srv/bbs"},
      {"The qbbsbbsdir: /srv/bbs", "/srv/bbs"},
      {"EXTDATEDIR x:D/srv", "D/srv"},
      {"EXTDATEDIR/srv/bbs", "/srv/bbs"},
      {"EXTDATED/x D:\\BBS", "D:\\BBS"},
      {"EXTDATEDIR D:\\A\tB", "D:\\A"},
      // Column 11 counts from the line's start wherever the key stands.
      {"My QBBSBBSDIR E:\\X", "DIR"},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(ControlValue(c.line), c.value) << c.line;
  }
}

TEST(ReadDoorControlTest, KeysAnywhereInAnyCaseLaterLineWins) {
  DoorControl control = ReadControlText(
      "extdatedir D:\\X\r\n"
      "; EXTDATEDIR C:\\COMMENT\r\n"
      " QBBSBBSDIR C:\\BLANK\r\n"
      "A QBBSBBSDIR C:\\A\r\n"
      "Bbs Qbbsbbsdir C:\\QBBS\\\r\n"
      "QBBSBBSDIR E:\\LATER\r\n");
  // The line behind the semicolon must be skipped whole: its column 11 falls inside the key, so if
  // read it would replace D:\X with "IR".
  EXPECT_TRUE(control.hasDateFile);
  EXPECT_EQ(control.dateFilePath, "D:\\X\\KESTRAVA.DAT");
  EXPECT_TRUE(control.hasUserFile);
  // Four lines set this directory in turn, so only the last one shows here.
  EXPECT_EQ(control.userFilePath, "E:\\LATER\\USERS.BBS");
}

TEST(ReadDoorControlTest, EmptyValueAndPathLength) {
  DoorControl control = ReadControlText(
      "EXTDATEDIR d:\\lower\r\n"
      "QBBSBBSDIR C:\\" +
      std::string(59, 'P') + "\r\n");
  // A value without a capital or a slash is empty, yet the key still counts and the file name is
  // joined to nothing.
  EXPECT_EQ(control.dateFilePath, "\\KESTRAVA.DAT");
  // The directory is 3 + 59 = 62 characters and "\USERS.BBS" would make 72. The joined path is cut
  // at 64, which leaves only "\U" of the name.
  EXPECT_EQ(control.userFilePath.size(), kDoorPathLength);
  EXPECT_EQ(control.userFilePath, ("C:\\" + std::string(59, 'P') + "\\U"));
}

// Where the line should set the host, before and after differ, so a call that does nothing fails.
// The empty line starts from kEleBbs, so that a fall back to the default would show.
TEST(ReadHostLineTest, TheKeyBeginsAnItem) {
  const struct {
    const char* line;
    DoorHost before;
    DoorHost after;
  } kCases[] = {
      {"HOST ELEBBS", DoorHost::kQuickBbs, DoorHost::kEleBbs},
      {"host ra2", DoorHost::kQuickBbs, DoorHost::kEleBbs},
      {" \tHost\tEleBBS trailing words", DoorHost::kQuickBbs,
       DoorHost::kEleBbs},
      {"HOSTELEBBS", DoorHost::kQuickBbs, DoorHost::kEleBbs},
      {"LEDGER YES, HOST ELEBBS", DoorHost::kQuickBbs, DoorHost::kEleBbs},
      // Any other word is QuickBBS, as the maintenance program reads it.
      {"HOST QUICKBBS", DoorHost::kEleBbs, DoorHost::kQuickBbs},
      {"HOST RA", DoorHost::kEleBbs, DoorHost::kQuickBbs},
      {"HOST", DoorHost::kEleBbs, DoorHost::kQuickBbs},
      {"HOST ELEBBSX", DoorHost::kEleBbs, DoorHost::kQuickBbs},
      // Not a HOST line: the host stays.
      {"QBBSBBSDIR C:\\GHOST ELEBBS\\", DoorHost::kQuickBbs,
       DoorHost::kQuickBbs},
      {"; HOST ELEBBS", DoorHost::kQuickBbs, DoorHost::kQuickBbs},
      {"GHOST ELEBBS", DoorHost::kQuickBbs, DoorHost::kQuickBbs},
      {"", DoorHost::kEleBbs, DoorHost::kEleBbs},
  };
  for (const auto& c : kCases) {
    DoorHost host = c.before;
    // The host goes in as well as out: a line without a HOST item must leave it as it was, which
    // lets a later unrelated line keep an earlier choice.
    ReadHostLine(c.line, &host);
    EXPECT_EQ(host, c.after) << c.line;
  }
}

TEST(ReadDoorControlTest, HostAndTheMemberFileBesideTheUserFile) {
  DoorControl control = ReadControlText(
      "HOST ELEBBS\r\n"
      "QBBSBBSDIR /srv/ele\r\n");
  EXPECT_EQ(control.host, DoorHost::kEleBbs);
  // The joining character is a backslash even behind a POSIX directory, so code that opens these
  // paths must cope with both separators.
  EXPECT_EQ(control.userFilePath, "/srv/ele\\USERS.BBS");
  EXPECT_EQ(control.memberFilePath, "/srv/ele\\KESTRAVA.MBR");
  EXPECT_EQ(ReadControlText("HOST ELEBBS\r\nHOST QUICKBBS\r\n").host,
            DoorHost::kQuickBbs);
  // Without a HOST line the host is QuickBBS.
  EXPECT_EQ(ReadControlText("WARNDAYS 14\r\n").host, DoorHost::kQuickBbs);
}

TEST(ReadDoorControlTest, NoKeysLeavesPathsUnset) {
  DoorControl control = ReadControlText("WARNDAYS 14\r\nMAXLEVL 10\r\n");
  // The flags, not the path strings, tell whether a key was found, since a key with an empty value
  // still yields a path.
  EXPECT_FALSE(control.hasDateFile);
  EXPECT_FALSE(control.hasUserFile);
}

}  // namespace
}  // namespace door
