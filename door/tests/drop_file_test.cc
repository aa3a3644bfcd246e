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

// CHAIN.TXT as WWIV writes it: the user number, alias, real name,
// callsign, age, sex, gold, last date, columns, lines, security level,
// cosysop, sysop, ANSI, remote, seconds left, the gfiles and data
// directories, the log, the baud rate ("KB" on the console), the com port,
// then the system's name and more.
std::string Chain(const std::string& user, const std::string& port) {
  return user +
         "\nJOHNNY\nJohn Smith\n\n31\nM\n      0.00\n01/01/93\n80\n25\n"
         "10\n0\n0\n1\n1\n    3540.00\n/srv/wwiv/gfiles\n/srv/wwiv/data\n"
         "node1.log\n38400\r\n" +
         port + "\nMy BBS\nSysop\n50000\n60\n0\n0\n0\n0\n8N1\n38400\n0\n";
}

// `text` with its line n (counted from 1, lines ended by CR LF) replaced.
std::string WithLine(std::string text, int n, const std::string& line) {
  size_t start = 0;
  for (int i = 1; i < n; ++i) start = text.find("\r\n", start) + 2;
  return text.replace(start, text.find("\r\n", start) - start, line);
}

class DropFileTest : public testing::Test {
 protected:
  platform::Status Read(bool want_user, const std::string& path = "") {
    return ReadDropFile(&env_, path, want_user, node_, &drop_);
  }
  platform::FakeEnv env_;
  DropFile drop_;
  int node_ = 0;
};

// Where each form of each kind puts the caller: a port, a descriptor the
// board passed, or the door's standard output.
TEST_F(DropFileTest, TheLineEachFormNames) {
  const struct {
    const char* name;
    std::string contents;
    CallerLine::Kind kind;
    int descriptor;       // kDescriptor
    int16_t fossil_port;  // kPort
    bool telnet;
    const char* line_name;
    int32_t user_index;
  } kCases[] = {
      // DOOR32.SYS: comm type 0 gives no handle, whatever line 2 says (WWIV
      // writes its socket's number there).
      {"DOOR32.SYS", Door32("0", "7", "12"), CallerLine::Kind::kDescriptor, 1,
       -1, false, "DOOR32.SYS comm type 0 (standard output)", 11},
      {"DOOR32.SYS", Door32("1", "7", "12"), CallerLine::Kind::kDescriptor, 7,
       -1, false, "DOOR32.SYS serial handle 7", 11},
      {"DOOR32.SYS", Door32(" 2 ", "7", "12"), CallerLine::Kind::kDescriptor, 7,
       -1, true, "DOOR32.SYS socket handle 7", 11},
      {"DOOR32.SYS", Door32("2", "-1", "3"), CallerLine::Kind::kDescriptor, 1,
       -1, false, "DOOR32.SYS handle -1 (standard output)", 2},
      // DOOR.SYS, and OpenDoors' COM0: forms.
      {"DOOR.SYS", DoorSys("COM1:", "5"), CallerLine::Kind::kPort, -1, 0, false,
       "", 4},
      {"DOOR.SYS", DoorSys("com2", "5"), CallerLine::Kind::kPort, -1, 1, false,
       "", 4},
      {"DOOR.SYS", DoorSys("COM12:", "5"), CallerLine::Kind::kPort, -1, 11,
       false, "", 4},
      {"DOOR.SYS", DoorSys("COM0:", "5"), CallerLine::Kind::kDescriptor, 1, -1,
       false, "DOOR.SYS COM0: (standard output)", 4},
      {"DOOR.SYS", DoorSys("COM0:STDIO", "5"), CallerLine::Kind::kDescriptor, 1,
       -1, false, "DOOR.SYS COM0:STDIO (standard output)", 4},
      {"DOOR.SYS", DoorSys("com0:socket9", "5"), CallerLine::Kind::kDescriptor,
       9, -1, true, "DOOR.SYS socket handle 9", 4},
      // CHAIN.TXT: the user number on line 1, the com port on line 21.
      {"CHAIN.TXT", Chain("6", "2"), CallerLine::Kind::kPort, -1, 1, false, "",
       5},
      {"CHAIN.TXT", Chain("6", "0"), CallerLine::Kind::kDescriptor, 1, -1,
       false, "CHAIN.TXT com port 0 (standard output)", 5},
  };
  for (const auto& c : kCases) {
    env_.SetFile(c.name, c.contents);
    ASSERT_TRUE(Read(true).ok()) << c.contents;
    EXPECT_EQ(drop_.line.kind, c.kind) << c.contents;
    EXPECT_EQ(drop_.line.telnet, c.telnet) << c.contents;
    EXPECT_EQ(drop_.line.dropFilePath, c.name);
    if (c.kind == CallerLine::Kind::kDescriptor) {
      EXPECT_EQ(drop_.line.descriptor, c.descriptor) << c.contents;
      EXPECT_EQ(drop_.line.name, c.line_name);
    } else {
      EXPECT_EQ(drop_.line.fossilPort, c.fossil_port) << c.contents;
    }
    EXPECT_EQ(drop_.userIndex, c.user_index) << c.contents;
    ASSERT_TRUE(env_.RemoveFile(c.name).ok());
  }
}

// dorinfo1.def comes first, then DOOR32.SYS, then DOOR.SYS, then
// CHAIN.TXT (all of one call: WWIV writes them together).
TEST_F(DropFileTest, SearchOrder) {
  env_.SetFile("CHAIN.TXT", Chain("3", "4"));
  ASSERT_TRUE(Read(false).ok());
  EXPECT_EQ(drop_.path, "CHAIN.TXT");
  EXPECT_FALSE(drop_.hasUserIndex);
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
  // last: the caller's record and line are another's.
  ASSERT_TRUE(Read(true).ok());
  EXPECT_EQ(drop_.path, "DOOR32.SYS");
  EXPECT_EQ(drop_.line.descriptor, 1);
  ASSERT_TRUE(env_.RemoveFile("DOOR32.SYS").ok());
  ASSERT_TRUE(Read(true).ok());
  EXPECT_EQ(drop_.path, "DOOR.SYS");
  EXPECT_EQ(drop_.line.fossilPort, 2);
  EXPECT_EQ(drop_.userIndex, 0);
  ASSERT_TRUE(env_.RemoveFile("DOOR.SYS").ok());
  ASSERT_TRUE(Read(true).ok());
  EXPECT_EQ(drop_.path, "CHAIN.TXT");
  EXPECT_EQ(drop_.userIndex, 2);
  ASSERT_TRUE(env_.RemoveFile("CHAIN.TXT").ok());
  EXPECT_EQ(ReportLine(Read(true)),
            "Error 100: dorinfo1.def names no user record: give the "
            "caller's user index");
}

// The node's own dorinfo file: the node given, or the one DOOR32.SYS or
// DOOR.SYS beside it names; dorinfo1.def serves any node that has none.
TEST_F(DropFileTest, TheNodesOwnDorinfoFile) {
  const std::string kNode2 = "BBS\r\nSYSOP\r\n\r\nCOM2\r\n";
  const std::string kNode1 = "BBS\r\nSYSOP\r\n\r\nCOM1\r\n";
  env_.SetFile("DORINFO2.DEF", kNode2);
  env_.SetFile("dorinfo1.def", kNode1);
  ASSERT_TRUE(Read(false).ok());
  EXPECT_EQ(drop_.path, "dorinfo1.def");
  node_ = 2;
  ASSERT_TRUE(Read(false).ok());
  EXPECT_EQ(drop_.path, "DORINFO2.DEF");
  EXPECT_EQ(drop_.line.fossilPort, 1);
  node_ = 3;
  ASSERT_TRUE(Read(false).ok());
  EXPECT_EQ(drop_.path, "dorinfo1.def");
  // Named by the other drop files (line 11 of DOOR32.SYS, line 4 of
  // DOOR.SYS); one that names no node leaves dorinfo1.def.
  node_ = 0;
  env_.SetFile("DOOR32.SYS", WithLine(Door32("2", "5", "1"), 11, "2"));
  ASSERT_TRUE(Read(false).ok());
  EXPECT_EQ(drop_.path, "DORINFO2.DEF");
  env_.SetFile("DOOR32.SYS", Door32("2", "5", "1").substr(0, 10));
  env_.SetFile("DOOR.SYS", WithLine(DoorSys("COM1:", "1"), 4, "2"));
  ASSERT_TRUE(Read(false).ok());
  EXPECT_EQ(drop_.path, "DORINFO2.DEF");
  env_.SetFile("DOOR.SYS", WithLine(DoorSys("COM1:", "1"), 4, "x"));
  ASSERT_TRUE(Read(false).ok());
  EXPECT_EQ(drop_.path, "dorinfo1.def");

  EXPECT_EQ(DorinfoNameOfNode(9), "DORINFO9.DEF");
  EXPECT_EQ(DorinfoNameOfNode(10), "DORINFOA.DEF");
  EXPECT_EQ(DorinfoNameOfNode(35), "DORINFOZ.DEF");
  EXPECT_EQ(DorinfoNameOfNode(36), "");
}

TEST_F(DropFileTest, NoDropFile) {
  EXPECT_EQ(ReportLine(Read(false)),
            "Error 2: cannot open dorinfo1.def, DOOR32.SYS, DOOR.SYS or "
            "CHAIN.TXT: No such file or directory");
  node_ = 4;
  EXPECT_EQ(ReportLine(Read(false)),
            "Error 2: cannot open DORINFO4.DEF, dorinfo1.def, DOOR32.SYS, "
            "DOOR.SYS or CHAIN.TXT: No such file or directory");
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

// The last part of the path picks the format, whatever its case, and the digit may differ from the
// standard name, as in DORINFO2.DEF and DOOR2.SYS.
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
  // The same name is read as three formats in turn: a first line of "COM2:" means DOOR.SYS, "1"
  // means DOOR32.SYS, and "BBS" means dorinfo.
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

// EleBBS counts DOOR.SYS's record from 0 and names the caller in
// dorinfo1.def; a board of the published forms does neither.
TEST_F(DropFileTest, EleBbsForms) {
  const struct {
    const char* name;
    std::string text;
    bool ele;
    const char* report;  // "" when the read succeeds
    int32_t index;       // -1: no record
    const char* caller;  // "" when no name
  } cases[] = {
      {"DOOR.SYS", DoorSys("COM1:", "0"), true, "", 0, ""},
      {"DOOR.SYS", DoorSys("COM1:", "8"), true, "", 8, ""},
      {"DOOR.SYS", DoorSys("COM1:", "8"), false, "", 7, ""},
      {"DOOR.SYS", DoorSys("COM1:", "-1"), true,
       "Error 100: line 26 of DOOR.SYS: user record number \"-1\" is not a "
       "number",
       -1, ""},
      {"DOOR.SYS", DoorSys("COM1:", "0"), false,
       "Error 100: line 26 of DOOR.SYS: user record number \"0\" is not a "
       "record (they count from 1)",
       -1, ""},
      {"DOOR32.SYS", Door32("2", "5", "3"), true, "", 2, ""},
      {"dorinfo1.def",
       "BBS\r\nA\r\nB\r\nCOM1\r\n38400\r\n0\r\n JOHN \r\nVAN SMITH\r\n", true,
       "", -1, "JOHN VAN SMITH"},
      // A handle alone: no last name.
      {"dorinfo1.def", "BBS\r\nA\r\nB\r\nCOM1\r\n38400\r\n0\r\nJOHNNY\r\n",
       true, "", -1, "JOHNNY"},
      {"dorinfo1.def", "BBS\r\nA\r\nB\r\nCOM1\r\n38400\r\n0\r\n\r\nX\r\n", true,
       "Error 100: line 7 of dorinfo1.def: caller's first name \"\" is not a "
       "name",
       -1, ""},
      {"dorinfo1.def", "BBS\r\nA\r\nB\r\nCOM1\r\n38400\r\n", true,
       "Error 100: cannot read line 7 (caller's first name) of dorinfo1.def: "
       "the file has 5 lines",
       -1, ""},
      {"dorinfo1.def",
       "BBS\r\nA\r\nB\r\nCOM1\r\n38400\r\n0\r\nJOHN\r\nSMITH\r\n", false,
       "Error 100: dorinfo1.def names no user record: give the caller's user "
       "index",
       -1, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.name) + (c.ele ? " EleBBS: " : ": ") + c.text);
    env_ = platform::FakeEnv();
    env_.SetFile(c.name, c.text);
    const platform::Status read =
        ReadDropFile(&env_, c.name, true, 0, &drop_,
                     c.ele ? kEleBbsDropFiles : DropFileHost());
    EXPECT_EQ(read.ok() ? "" : ReportLine(read), c.report);
    if (!read.ok()) continue;
    EXPECT_EQ(drop_.hasUserIndex, c.index >= 0);
    if (c.index >= 0) {
      EXPECT_EQ(drop_.userIndex, c.index);
    }
    EXPECT_EQ(drop_.hasUserName, *c.caller != '\0');
    EXPECT_EQ(drop_.userName, c.caller);
  }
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
  for (const char* port : {"COM", "LPT1:", "COM1:x", "COM-1:", "COM1234:",
                           "COM1:STDIO", "COM0:SOCKET", "COM0:SOCKET-1"}) {
    env_.SetFile("DOOR.SYS", DoorSys(port, "1"));
    EXPECT_EQ(ReportLine(Read(false)),
              "Error 100: line 1 of DOOR.SYS: comm port \"" +
                  std::string(port) +
                  "\" is not COM0: to COM999:, COM0:STDIO or COM0:SOCKETn");
  }
  ASSERT_TRUE(env_.RemoveFile("DOOR.SYS").ok());
  env_.SetFile("CHAIN.TXT", Chain("1", "x"));
  EXPECT_EQ(ReportLine(Read(false)),
            "Error 100: line 21 of CHAIN.TXT: com port \"x\" is not 0 to 999");
  env_.SetFile("CHAIN.TXT", "1\r\nJOHNNY\r\n");
  EXPECT_EQ(ReportLine(Read(false)),
            "Error 100: cannot read line 21 (com port) of CHAIN.TXT: the file "
            "has 2 lines");
}

}  // namespace
}  // namespace door
