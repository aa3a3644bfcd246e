#include "door/door.h"

#include <gtest/gtest.h>

#include "door/door_status.h"
#include "door/fake_fossil.h"
#include "platform/coding.h"
#include "platform/fake_env.h"

namespace door {
namespace {

std::string UserRecord(uint8_t attributes, uint16_t dateSlot,
                       int32_t recordExpiry) {
  std::string record(158, ' ');
  record[119] = static_cast<char>(attributes);
  platform::EncodeFixed16(&record[152], dateSlot);
  platform::EncodeFixed32(&record[154], static_cast<uint32_t>(recordExpiry));
  return record;
}

class RunDoorTest : public testing::Test {
 protected:
  RunDoorTest() {
    env_.SetFile("dorinfo1.def", "BBS\r\nSYSOP\r\nNAME\r\nCOM2\r\n");
    env_.SetFile("D:\\BBS\\KESTRAVA.CTL",
                 "EXTDATEDIR D:\\DATES\r\nQBBSBBSDIR D:\\HOST\r\n");
    env_.SetFile("D:\\DATES\\KESTRAVA.DAT", platform::Fixed32Bytes(1) +
                                                platform::Fixed32Bytes(2) +
                                                platform::Fixed32Bytes(142810));
    env_.SetFile("D:\\SCR\\EXP.ASC", "[expdat]\r\n");
    env_.SetFile("D:\\SCR\\EXP.ANS", "A\r\n");
  }

  platform::Status Run(int32_t userIndex) {
    DoorParameters parameters;
    parameters.userIndex = userIndex;
    parameters.controlDirectory = "D:\\BBS";
    parameters.screenName = "D:\\SCR\\EXP";
    auto open_fossil = [this](int16_t port, std::unique_ptr<Fossil>* fossil) {
      port_ = port;
      fossil->reset(new TraceFossil(&trace_));
      return platform::Status::OK();
    };
    return RunDoor(&env_, parameters, open_fossil, &codes_);
  }

  platform::FakeEnv env_;
  std::string trace_;
  StringFile codes_;
  int16_t port_ = -2;
};

TEST_F(RunDoorTest, EachCharacterGoesLocalThenToTheLineThenAsItsCode) {
  env_.SetFile("D:\\HOST\\USERS.BBS", UserRecord(0x08, 0, 0));
  ASSERT_TRUE(Run(0).ok());
  EXPECT_EQ(port_, 1);
  EXPECT_EQ(trace_, std::string("LATAL\rT\rL\nT\n"));
  EXPECT_EQ(codes_.contents, "65");
}

TEST_F(RunDoorTest, DateSlotThreeReadsBytesEightToEleven) {
  env_.SetFile("D:\\HOST\\USERS.BBS",
               UserRecord(0, 0, 0) + UserRecord(0xF7, 3, 0));
  ASSERT_TRUE(Run(1).ok());
  EXPECT_EQ(codes_.contents, "4947494749575749");  // 1/1/1991
}

TEST_F(RunDoorTest, SlotZeroShowsTheUnsetDate) {
  env_.SetFile("D:\\HOST\\USERS.BBS", UserRecord(0, 0, 142810));
  ASSERT_TRUE(Run(0).ok());
  EXPECT_EQ(codes_.contents, "4947504749544848");  // 1/2/1600
}

TEST_F(RunDoorTest, WithoutEXTDATEDIRTheDateIsInTheRecord) {
  env_.SetFile("D:\\BBS\\KESTRAVA.CTL", "QBBSBBSDIR D:\\HOST\\\r\n");
  env_.RemoveFile("D:\\DATES\\KESTRAVA.DAT");
  env_.SetFile("D:\\HOST\\USERS.BBS", UserRecord(0, 2, 146097));
  ASSERT_TRUE(Run(0).ok());
  EXPECT_EQ(codes_.contents, "4947494750484848");  // 1/1/2000
}

TEST_F(RunDoorTest, WithoutQBBSBBSDIRTheUserFileIsInTheControlDirectory) {
  env_.SetFile("D:\\BBS\\KESTRAVA.CTL", "EXTDATEDIR D:\\DATES\\\r\n");
  env_.SetFile("D:\\BBS\\USERS.BBS", UserRecord(0x08, 0, 0));
  ASSERT_TRUE(Run(0).ok());
  EXPECT_EQ(codes_.contents, "65");
}

TEST_F(RunDoorTest, RefusedIndexesAndSlotsSendNothing) {
  env_.SetFile("D:\\HOST\\USERS.BBS", UserRecord(0, 4, 0) + "short");
  for (int32_t userIndex : {-1, 1, 32768}) {
    platform::Status s = Run(userIndex);
    EXPECT_EQ(DoorExitStatus(s), kDiskReadError) << userIndex;
  }
  // Slot 4 lies past the 12 bytes of the date file.
  EXPECT_EQ(DoorExitStatus(Run(0)), kDiskReadError);
  EXPECT_EQ(trace_, "");
  EXPECT_EQ(port_, -2);
}

TEST(ParseUserIndexTest, ReadsTheLeadingNumber) {
  const struct {
    const char* text;
    int32_t value;
  } kCases[] = {{"5", 5},  {"  12", 12}, {"", 0},         {"x", 0},
                {"7x", 7}, {"-3", -3},   {"2.5", 2},      {"3.5", 4},
                {"+9", 9}, {"\t4", 0},   {"99999", 99999}};
  for (const auto& c : kCases) {
    EXPECT_EQ(ParseUserIndex(c.text), c.value) << c.text;
  }
}

}  // namespace
}  // namespace door
