// SPDX-License-Identifier: MIT
#include "door/drop_file.h"

#include <gtest/gtest.h>

#include <string>

#include "door/exit_status.h"
#include "platform/fake_env.h"

namespace door {
namespace {

// A DOOR32.SYS as the published description lays it out: comm type,
// handle, baud rate, BBS id, user record position (from 1), real name,
// alias, security level, minutes left, emulation, node.
std::string Door32(const std::string& type, const std::string& handle,
                   const std::string& position) {
  return type + "\r\n" + handle + "\r\n38400\r\nMy BBS 1.0\r\n" + position +
         "\r\nJohn Smith\r\nJohnny\r\n100\r\n58\r\n1\r\n1\r\n";
}

// The 52 lines of DOOR.SYS: the comm port first, the user file's record
// number on line 26.
std::string DoorSys(const std::string& port, const std::string& record) {
  std::string text = port + "\r\n";
  for (int n = 2; n <= 52; ++n) {
    text += (n == 26 ? record : n == 25 ? "01/01/99" : "Y") + "\r\n";
  }
  return text;
}

class DropFileTest : public testing::Test {
 protected:
  platform::Status Read(bool want_user, const std::string& path = "") {
    return ReadDropFile(&env_, path, want_user, &drop_);
  }
  platform::FakeEnv env_;
  DropFile drop_;
};

TEST_F(DropFileTest, Door32Fields) {
  const struct {
    const char* type;
    CallerLine::Kind kind;
    bool telnet;
  } kCases[] = {{"0", CallerLine::Kind::kLocal, false},
                {"1", CallerLine::Kind::kDescriptor, false},
                {" 2 ", CallerLine::Kind::kDescriptor, true}};
  for (const auto& c : kCases) {
    env_.SetFile("door32.sys", Door32(c.type, "7", "12"));
    ASSERT_TRUE(Read(true).ok()) << c.type;
    EXPECT_EQ(drop_.kind, DropFileKind::kDoor32);
    EXPECT_EQ(drop_.line.kind, c.kind) << c.type;
    EXPECT_EQ(drop_.line.telnet, c.telnet) << c.type;
    if (c.kind == CallerLine::Kind::kDescriptor) {
      EXPECT_EQ(drop_.line.descriptor, 7);
    }
    EXPECT_TRUE(drop_.hasUserIndex);
    EXPECT_EQ(drop_.userIndex, 11) << "position 12 is index 11";
  }
  EXPECT_EQ(drop_.line.name, "DOOR32.SYS socket handle 7");
}

TEST_F(DropFileTest, DoorSysFields) {
  const struct {
    const char* port;
    CallerLine::Kind kind;
    int16_t fossil_port;
  } kCases[] = {{"COM1:", CallerLine::Kind::kPort, 0},
                {"com2", CallerLine::Kind::kPort, 1},
                {"COM12:", CallerLine::Kind::kPort, 11},
                {"COM0:", CallerLine::Kind::kLocal, -1}};
  for (const auto& c : kCases) {
    env_.SetFile("DOOR.SYS", DoorSys(c.port, "5"));
    ASSERT_TRUE(Read(true).ok()) << c.port;
    EXPECT_EQ(drop_.kind, DropFileKind::kDoorSys);
    EXPECT_EQ(drop_.line.kind, c.kind) << c.port;
    EXPECT_EQ(drop_.line.fossilPort, c.fossil_port) << c.port;
    EXPECT_EQ(drop_.userIndex, 4);
  }
}

// dorinfo1.def comes first, then DOOR32.SYS, then DOOR.SYS.
TEST_F(DropFileTest, SearchOrder) {
  env_.SetFile("DOOR.SYS", DoorSys("COM3:", "1"));
  ASSERT_TRUE(Read(false).ok());
  EXPECT_EQ(drop_.path, "DOOR.SYS");
  env_.SetFile("DOOR32.SYS", Door32("0", "0", "1"));
  ASSERT_TRUE(Read(false).ok());
  EXPECT_EQ(drop_.path, "DOOR32.SYS");
  env_.SetFile("dorinfo1.def", "BBS\r\nSYSOP\r\nNAME\r\nCOM2\r\n");
  ASSERT_TRUE(Read(false).ok());
  EXPECT_EQ(drop_.path, "dorinfo1.def");
  EXPECT_EQ(drop_.line.fossilPort, 1);
  EXPECT_FALSE(drop_.hasUserIndex);
  // When the record is wanted, dorinfo1.def (which names none) comes
  // last: the caller's record and line are DOOR32.SYS's, then DOOR.SYS's.
  ASSERT_TRUE(Read(true).ok());
  EXPECT_EQ(drop_.path, "DOOR32.SYS");
  EXPECT_EQ(drop_.line.kind, CallerLine::Kind::kLocal);
  ASSERT_TRUE(env_.RemoveFile("DOOR32.SYS").ok());
  ASSERT_TRUE(Read(true).ok());
  EXPECT_EQ(drop_.path, "DOOR.SYS");
  EXPECT_EQ(drop_.line.fossilPort, 2);
  EXPECT_EQ(drop_.userIndex, 0);
  ASSERT_TRUE(env_.RemoveFile("DOOR.SYS").ok());
  EXPECT_EQ(ReportLine(Read(true)),
            "Error 100: dorinfo1.def names no user record: give the "
            "caller's user index");
}

TEST_F(DropFileTest, NoDropFile) {
  EXPECT_EQ(ReportLine(Read(false)),
            "Error 2: cannot open dorinfo1.def, DOOR32.SYS or DOOR.SYS: "
            "No such file or directory");
}

// Without want_user the record's line is never read: a short file serves.
TEST_F(DropFileTest, TheRecordLineIsReadOnlyWhenWanted) {
  env_.SetFile("DOOR.SYS", "COM1:\r\n19200\r\n");
  EXPECT_TRUE(Read(false).ok());
  EXPECT_EQ(ReportLine(Read(true)),
            "Error 100: cannot read line 26 (user record number) of DOOR.SYS:"
            " the file has 2 lines");
  env_.SetFile("DOOR32.SYS", Door32("2", "5", "junk"));
  EXPECT_TRUE(Read(false).ok());
  EXPECT_FALSE(drop_.hasUserIndex);
  EXPECT_EQ(ExitStatusOf(Read(true)), kDiskRead);
}

TEST_F(DropFileTest, NamedFilesGoByName) {
  env_.SetFile("N2/DORINFO2.DEF", "BBS\r\nA\r\nB\r\nCOM4\r\n");
  ASSERT_TRUE(Read(false, "N2/DORINFO2.DEF").ok());
  EXPECT_EQ(drop_.line.fossilPort, 3);
  env_.SetFile("N2/door32.sys", Door32("2", "9", "3"));
  ASSERT_TRUE(Read(true, "N2/door32.sys").ok());
  EXPECT_EQ(drop_.line.descriptor, 9);
  env_.SetFile("N2/DOOR2.SYS", DoorSys("COM2:", "8"));
  ASSERT_TRUE(Read(true, "N2/DOOR2.SYS").ok());
  EXPECT_EQ(drop_.userIndex, 7);
  // Another name goes by its first line.
  env_.SetFile("N2/drop.txt", DoorSys("COM2:", "8"));
  ASSERT_TRUE(Read(true, "N2/drop.txt").ok());
  EXPECT_EQ(drop_.kind, DropFileKind::kDoorSys);
  env_.SetFile("N2/drop.txt", Door32("1", "4", "2"));
  ASSERT_TRUE(Read(true, "N2/drop.txt").ok());
  EXPECT_EQ(drop_.kind, DropFileKind::kDoor32);
  env_.SetFile("N2/drop.txt", "BBS\r\nA\r\nB\r\nCOM1\r\n");
  ASSERT_TRUE(Read(false, "N2/drop.txt").ok());
  EXPECT_EQ(drop_.kind, DropFileKind::kDorinfo);
  EXPECT_EQ(ExitStatusOf(Read(false, "N2/none.sys")), kFileNotFound);
}

TEST_F(DropFileTest, HostileFilesAreFailedReads) {
  const std::string huge(1 << 20, '7');
  const struct {
    std::string door32;
    const char* report;
  } kCases[] = {
      {"",
       "cannot read line 1 (comm type) of DOOR32.SYS: the file has 0 lines"},
      {"2\r\n5\r\n",
       "cannot read line 5 (user record position) of DOOR32.SYS:"
       " the file has 2 lines"},
      {Door32("3", "5", "1"),
       "line 1 of DOOR32.SYS: comm type \"3\" is not 0, 1 or 2"},
      {Door32("2", "", "1"),
       "line 2 of DOOR32.SYS: handle \"\" is not a descriptor number"},
      {Door32("2", "-2", "1"),
       "line 2 of DOOR32.SYS: handle \"-2\" is not a descriptor number"},
      {Door32("2", "5", "0"),
       "line 5 of DOOR32.SYS: user record position \"0\" is not a record "
       "(they count from 1)"},
      {Door32("2", "5", std::string("\x1b[2J\0\xff", 6)),
       "line 5 of DOOR32.SYS: user record position \"?[2J??\" is not a "
       "number"},
      {Door32("2", "5", huge),
       "line 5 of DOOR32.SYS: user record position \"77777777777777777777"
       "...\" is not a number"},
      {Door32(huge, "5", "1"),
       "line 1 of DOOR32.SYS: comm type \"77777777777777777777...\" is not "
       "0, 1 or 2"},
      {std::string("\x1a") + Door32("2", "5", "1"),
       "cannot read line 1 (comm type) of DOOR32.SYS: the file has 0 lines"},
  };
  for (const auto& c : kCases) {
    env_.SetFile("DOOR32.SYS", c.door32);
    EXPECT_EQ(ReportLine(Read(true)), std::string("Error 100: ") + c.report);
  }
  ASSERT_TRUE(env_.RemoveFile("DOOR32.SYS").ok());
  for (const char* port : {"COM", "LPT1:", "COM1:x", "COM-1:", "COM1234:"}) {
    env_.SetFile("DOOR.SYS", DoorSys(port, "1"));
    EXPECT_EQ(ReportLine(Read(false)),
              "Error 100: line 1 of DOOR.SYS: comm port \"" +
                  std::string(port) + "\" is not COM0: to COM999:");
  }
}

}  // namespace
}  // namespace door
