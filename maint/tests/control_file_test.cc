#include "maint/control_file.h"

#include <gtest/gtest.h>

#include "platform/fake_env.h"

namespace maint {
namespace {

Settings Read(const std::string& text) {
  platform::FakeEnv env;
  env.SetFile("KESTRAVA.CTL", text);
  Settings settings;
  EXPECT_TRUE(ReadControlFile(&env, &settings).ok());
  return settings;
}

TEST(SkipBlanks, OnlyBlanksAreSkipped) {
  EXPECT_EQ(SkipBlanks("WARNDAYS   14", 9), 12u);
  EXPECT_EQ(SkipBlanks("WARNDAYS\t14", 9), 9u);
  EXPECT_EQ(SkipBlanks("WARNDAYS  ", 9), 11u);
  EXPECT_EQ(SkipBlanks("", 1), 1u);
}

TEST(SplitControlItems, CommaSeparatedRules) {
  struct Case {
    std::string text;
    std::vector<std::string> items;
  } cases[] = {
      {"A\r\nB\r\n", {"A", "B"}},
      {"A\rB", {"A", "B"}},
      // An LF alone ends nothing and is dropped.
      {"A\nB,C\nD", {"AB", "CD"}},
      {"  \tX  \r\n", {"X"}},
      {"X\t \r\n", {"X\t"}},
      {"\r\n\r\nX", {"", "", "X"}},
      {"; WARNDAYS, MAXLEVL 10\r\n", {"; WARNDAYS", "MAXLEVL 10"}},
      {"\"SYSOPNAME Smith,_Jr\"\r\n", {"SYSOPNAME Smith,_Jr"}},
      {"\"a\r\nb\"  ,c", {"a\rb", "c"}},
      {"\"a\"b", {"a", "b"}},
      {"\"unclosed", {"unclosed"}},
      {"X\r\n   ", {"X"}},
      {"", {}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(SplitControlItems(c.text), c.items) << c.text;
  }
}

TEST(ReadControlFile, Keys) {
  Settings s = Read(
      "warndays   14\r\nUPGUSERSEC2 100\r\nUPGAFLAG3 XX-----XYZ\r\n"
      "SYSOPNAME John_Q_Public\r\nQBBSBBSDIR C:\\QBBS\r\n"
      "EXTDATEDIR C:\\DATES\r\nMAXLEVL 1000\r\nREGUSERSEC  -20\r\n"
      "REGBFLAG X-\r\nRENEWFLAG D8 trailing\r\nNETCREDT5 2.5\r\n"
      "LOGFILE C:\\LOGS\\\r\nupgbflag1  -X x\r\n");
  EXPECT_EQ(s.warnDays, 14);
  EXPECT_EQ(s.upgUserSec[2], 100);
  EXPECT_EQ(s.upgUserSec[1], 0);
  EXPECT_EQ(s.upgFlags[3][0], "XX-----X");
  EXPECT_EQ(s.sysopName, "John Q Public");
  EXPECT_EQ(s.bbsDirectory, "C:\\QBBS\\");
  EXPECT_EQ(s.extDateFile, "C:\\DATES\\KESTRAVA.DAT");
  EXPECT_EQ(s.maxLevel, 100);  // only three characters are read
  EXPECT_EQ(s.regUserSec, -20);
  EXPECT_EQ(s.regFlags[1], "X-");
  EXPECT_EQ(s.renewFlag, "D8");
  EXPECT_EQ(s.netCredit[5], 2);  // 2.5 rounds to the even neighbour
  EXPECT_EQ(s.logDirectory, "C:\\LOGS\\");
  EXPECT_EQ(s.upgFlags[1][1], "-X x");
}

TEST(ReadControlFile, EdgeCases) {
  EXPECT_EQ(Read("SYSOPNAME John Q Public").sysopName, "John");
  EXPECT_EQ(Read("SYSOPNAME Smith,_Jr").sysopName, "Smith");
  EXPECT_EQ(Read("\"SYSOPNAME Smith,_Jr\"").sysopName, "Smith, Jr");
  EXPECT_EQ(Read("QBBSBBSDIR C:\\QBBS\\").bbsDirectory, "C:\\QBBS\\");
  EXPECT_EQ(Read("EXTDATEDIR").extDateFile, "\\KESTRAVA.DAT");
  EXPECT_EQ(Read("LOGFILE").logDirectory, "\\");
  EXPECT_EQ(Read("WARNDAYS 5\r\nWARNDAYS 7\r\n").warnDays, 7);
  EXPECT_EQ(Read("; WARNDAYS, MAXLEVL 10").maxLevel, 10);
  EXPECT_EQ(Read("WARNDAYS abc").warnDays, 0);
  // A line feed alone ends nothing: one item up to the first comma.
  EXPECT_EQ(Read("WARNDAYS 5\nMAXLEVL 10,MAXLEVL 20").warnDays, 5);
  EXPECT_EQ(Read("WARNDAYS 5\nMAXLEVL 10,MAXLEVL 20").maxLevel, 20);
  // A quoted item that begins with a blank is ignored.
  EXPECT_EQ(Read("\" WARNDAYS 5\"").warnDays, 0);
  // Numbers beyond a signed word are clamped; only five characters count.
  EXPECT_EQ(Read("REGUSERSEC 99999").regUserSec, 32767);
  EXPECT_EQ(Read("REGUSERSEC -99999").regUserSec, -9999);
}

TEST(ReadControlFile, LevelCharacterOutsideOneToFiveNamesNoEntry) {
  for (const char* text :
       {"UPGUSERSEC 100", "UPGUSERSEC0 100", "UPGUSERSEC6 100", "NETCREDT9 5",
        "UPGAFLAG0 XX", "UPGAFLAG"}) {
    Settings s = Read(text);
    for (int level = 0; level <= 5; ++level) {
      EXPECT_EQ(s.upgUserSec[level], 0) << text;
      EXPECT_EQ(s.netCredit[level], 0) << text;
      EXPECT_EQ(s.upgFlags[level][0], "") << text;
    }
  }
}

TEST(ReadControlFile, EmptyOrCommentsOnlyKeepsDefaults) {
  for (const char* text : {"", "; a comment\r\n;another\r\n", "   "}) {
    Settings s = Read(text);
    EXPECT_EQ(s.warnDays, 0);
    EXPECT_EQ(s.bbsDirectory, "");
    EXPECT_EQ(s.extDateFile, "");
    EXPECT_EQ(s.logDirectory, "");
  }
}

}  // namespace
}  // namespace maint
