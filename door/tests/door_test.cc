// SPDX-License-Identifier: MIT
#include "door/door.h"

#include <gtest/gtest.h>

#include <array>

#include "board/user_record.h"
#include "door/exit_status.h"
#include "door/tests/fake_fossil.h"
#include "platform/coding.h"
#include "platform/fake_env.h"

namespace door {
namespace {

// Builds one fixed-size user record, blank except for the three fields the door's choices depend
// on here. Records joined end to end make a user file, the first having index 0.
std::string UserRecord(uint8_t attributes, uint16_t date_slot,
                       int32_t record_expiry) {
  std::string record(board::kUserRecordSize, ' ');
  record[board::kAttributesOffset] = static_cast<char>(attributes);
  platform::EncodeFixed16(&record[board::kDateSlotOffset], date_slot);
  platform::EncodeFixed32(&record[board::kRecordExpiryOffset],
                          static_cast<uint32_t>(record_expiry));
  return record;
}

// Runs the whole door against files in memory and a driver that only records what it is sent. The
// setup leaves out USERS.BBS, so each test writes the records it needs before calling Run.
class RunDoorTest : public testing::Test {
 protected:
  RunDoorTest() {
    // COM2 on the fourth line becomes port 1, as ports count from zero.
    env_.SetFile("dorinfo1.def", "BBS\r\nSYSOP\r\nNAME\r\nCOM2\r\n");
    env_.SetFile("D:\\BBS\\KESTRAVA.CTL",
                 "EXTDATEDIR D:\\DATES\r\nQBBSBBSDIR D:\\HOST\r\n");
    // Slots count from one, so slot 3 is 142810, which is 1/1/1991.
    env_.SetFile("D:\\DATES\\KESTRAVA.DAT", platform::Fixed32Bytes(1) +
                                                platform::Fixed32Bytes(2) +
                                                platform::Fixed32Bytes(142810));
    // The two screens differ so that the output tells which was chosen: attribute bit 0x08 selects
    // the .ANS file and its "A", and a record without it gets the .ASC file and the date.
    env_.SetFile("D:\\SCR\\EXP.ASC", "[expdat]\r\n");
    env_.SetFile("D:\\SCR\\EXP.ANS", "A\r\n");
  }

  platform::Status Run(int32_t user_index) {
    DoorParameters parameters;
    parameters.userIndex = user_index;
    parameters.userIndexIsNumber = true;
    parameters.controlDirectory = "D:\\BBS";
    parameters.screenName = "D:\\SCR\\EXP";
    // Keeps the port the door asked for. The trace belongs to the fixture, so it can still be read
    // after the door has destroyed the driver.
    auto open_fossil = [this](const CallerLine& line,
                              std::unique_ptr<Fossil>* fossil) {
      port_ = line.fossilPort;
      fossil->reset(new TraceFossil(&trace_));
      return platform::Status::OK();
    };
    return RunDoor(&env_, parameters, open_fossil, &codes_);
  }

  platform::FakeEnv env_;
  std::string trace_;
  StringCodes codes_;
  // A value no run here passes on, so finding it afterwards shows that the line was never opened.
  int16_t port_ = -2;
};

TEST_F(RunDoorTest, EachCharacterGoesLocalThenToTheLineThenAsItsCode) {
  env_.SetFile("D:\\HOST\\USERS.BBS", UserRecord(0x08, 0, 0));
  ASSERT_TRUE(Run(0).ok());
  EXPECT_EQ(port_, 1);
  EXPECT_EQ(trace_, std::string("LA\r\nTA\r\n"));
  EXPECT_EQ(codes_.contents, "65");
}

// Codes that are not wanted (standard output is the line or a terminal)
// are left out; the caller still gets every byte.
TEST_F(RunDoorTest, CodesThatAreNotWantedAreLeftOut) {
  env_.SetFile("D:\\HOST\\USERS.BBS", UserRecord(0x08, 0, 0));
  codes_.wanted = false;
  ASSERT_TRUE(Run(0).ok());
  EXPECT_EQ(trace_, std::string("LA\r\nTA\r\n"));
  EXPECT_EQ(codes_.contents, "");
  EXPECT_EQ(codes_.flushes, 0);
}

// The slot is read unsigned: one with the high bit set names a record far
// into the date file, and one past its end is a short read.
TEST_F(RunDoorTest, SlotsWithTheHighBitSetAreRecordsToo) {
  // 0x8003 is 32771, so the file is 131084 bytes long and its last record starts at 131080. Read
  // as signed, the slot would be -32765.
  std::string dates(0x8003 * 4, '\0');
  platform::EncodeFixed32(&dates[(0x8003 - 1) * 4], 142810);
  env_.SetFile("D:\\DATES\\KESTRAVA.DAT", dates);
  env_.SetFile("D:\\HOST\\USERS.BBS", UserRecord(0, 0x8003, 0));
  ASSERT_TRUE(Run(0).ok());
  // The codes are decimal and run together: 49 is "1", 47 is "/" and 57 is "9".
  EXPECT_EQ(codes_.contents, "4947494749575749");  // 1/1/1991
  // The first slot past the end, and the largest a record can hold.
  for (uint16_t slot : {0x8004, 0xFFFF}) {
    env_.SetFile("D:\\HOST\\USERS.BBS", UserRecord(0, slot, 0));
    EXPECT_EQ(ExitStatusOf(Run(0)), kDiskRead) << slot;
  }
}

TEST_F(RunDoorTest, DateSlotThreeReadsBytesEightToEleven) {
  // 0xF7 sets every attribute bit but 0x08, so no other bit may select the .ANS screen. Slot 3
  // starts at byte (3 - 1) * 4 = 8.
  env_.SetFile("D:\\HOST\\USERS.BBS",
               UserRecord(0, 0, 0) + UserRecord(0xF7, 3, 0));
  ASSERT_TRUE(Run(1).ok());
  EXPECT_EQ(codes_.contents, "4947494749575749");  // 1/1/1991
}

TEST_F(RunDoorTest, SlotZeroShowsTheUnsetDate) {
  // The record's own date, 1/1/1991, must not show: with EXTDATEDIR set only the slot counts, and
  // slot 0 stands for no date instead of naming a record.
  env_.SetFile("D:\\HOST\\USERS.BBS", UserRecord(0, 0, 142810));
  ASSERT_TRUE(Run(0).ok());
  EXPECT_EQ(codes_.contents, "4947504749544848");  // 1/2/1600
}

TEST_F(RunDoorTest, WithoutEXTDATEDIRTheDateIsInTheRecord) {
  env_.SetFile("D:\\BBS\\KESTRAVA.CTL", "QBBSBBSDIR D:\\HOST\\\r\n");
  // With the date file gone, the run can succeed only if the door never opens it. Slot 2 in the
  // record below is ignored for the same reason.
  ASSERT_TRUE(env_.RemoveFile("D:\\DATES\\KESTRAVA.DAT").ok());
  env_.SetFile("D:\\HOST\\USERS.BBS", UserRecord(0, 2, 146097));
  ASSERT_TRUE(Run(0).ok());
  EXPECT_EQ(codes_.contents, "4947494750484848");  // 1/1/2000
}

TEST_F(RunDoorTest, WithoutQBBSBBSDIRTheUserFileIsInTheControlDirectory) {
  env_.SetFile("D:\\BBS\\KESTRAVA.CTL", "EXTDATEDIR D:\\DATES\\\r\n");
  // This is the only USERS.BBS there is, so the "A" proves it was read from beside the control
  // file.
  env_.SetFile("D:\\BBS\\USERS.BBS", UserRecord(0x08, 0, 0));
  ASSERT_TRUE(Run(0).ok());
  EXPECT_EQ(codes_.contents, "65");
}

TEST_F(RunDoorTest, RefusedIndexesAndSlotsSendNothing) {
  // The five extra bytes make index 1 a record that starts but does not end, which must count as a
  // short read just as an index wholly outside the file does.
  env_.SetFile("D:\\HOST\\USERS.BBS", UserRecord(0, 4, 0) + "short");
  for (int32_t user_index : {-1, 1, 32768}) {
    EXPECT_EQ(ExitStatusOf(Run(user_index)), kDiskRead) << user_index;
  }
  // Slot 4 lies past the 12 bytes of the date file.
  EXPECT_EQ(ExitStatusOf(Run(0)), kDiskRead);
  EXPECT_EQ(trace_, "");
  // The user record and the date are read before the line is opened, so a refused caller leaves
  // the driver untouched.
  EXPECT_EQ(port_, -2);
}

// An index that is not a number is refused once the user file is open, as
// an index beyond its end is, and nothing is sent.
TEST_F(RunDoorTest, AnIndexThatIsNotANumberIsRefused) {
  env_.SetFile("D:\\HOST\\USERS.BBS", UserRecord(0x08, 0, 0));
  // Goes through the real parser, unlike Run, which marks every index as a number. The array lasts
  // until the end of this statement, and the literals it points to last for the whole program.
  DoorParameters parameters =
      ParseDoorParameters(4, const_cast<char**>(std::array<const char*, 4>{
                                 "kestshow", "abc", "D:\\BBS", "D:\\SCR\\EXP"}
                                                    .data()));
  const platform::Status s = RunDoor(
      &env_, parameters,
      [this](const CallerLine&, std::unique_ptr<Fossil>* fossil) {
        fossil->reset(new TraceFossil(&trace_));
        return platform::Status::OK();
      },
      &codes_);
  EXPECT_EQ(ReportLine(s), "Error 100: user index \"abc\" is not a number");
  EXPECT_EQ(trace_, "");
}

// A file in a directory that does not exist is "path not found".
TEST_F(RunDoorTest, MissingDirectoriesArePathNotFound) {
  env_.SetFile("D:\\HOST\\USERS.BBS", UserRecord(0x08, 0, 0));
  env_.SetFile("D:\\BBS\\KESTRAVA.CTL",
               "EXTDATEDIR D:\\NODIR\r\nQBBSBBSDIR D:\\HOST\r\n");
  // No file lies under D:\NODIR, so the directory itself counts as missing.
  EXPECT_EQ(ExitStatusOf(Run(0)), kPathNotFound);
  // D:\SCR exists through its screen files but holds no KESTRAVA.DAT, so only the file is missing
  // and the number changes.
  env_.SetFile("D:\\BBS\\KESTRAVA.CTL",
               "EXTDATEDIR D:\\SCR\r\nQBBSBBSDIR D:\\HOST\r\n");
  EXPECT_EQ(ExitStatusOf(Run(0)), kFileNotFound);
}

}  // namespace
}  // namespace door
