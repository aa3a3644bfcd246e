// SPDX-License-Identifier: MIT
#include "door/door_parameters.h"

#include <gtest/gtest.h>

namespace door {
namespace {

// Blanks, then digits and nothing else: any other text names no caller.
TEST(ParseUserIndexTest, DigitsAfterLeadingBlanksOnly) {
  // A blank here is a space only: a tab in front is refused, and so is a space behind the digits.
  // Eleven nines are still a number, held at the int32_t maximum instead of wrapping round.
  const struct {
    const char* text;
    bool is_number;
    int32_t value;
  } kCases[] = {
      {"5", true, 5},         {"  12", true, 12},
      {"0", true, 0},         {"007", true, 7},
      {"99999", true, 99999}, {"99999999999", true, 2147483647},
      {"", false, 0},         {"  ", false, 0},
      {"abc", false, 0},      {"7x", false, 0},
      {"-3", false, 0},       {"+9", false, 0},
      {"2.5", false, 0},      {"\t4", false, 0},
      {"4 ", false, 0},
  };
  for (const auto& c : kCases) {
    // The start value is one that no case expects, so a call that reports success without storing
    // a number fails.
    int32_t value = -7;
    EXPECT_EQ(ParseUserIndex(c.text, &value), c.is_number) << c.text;
    // For refused text the content of value is left open; callers must look at the result first.
    if (c.is_number) {
      EXPECT_EQ(value, c.value) << c.text;
    }
  }
}

TEST(ParseDoorParametersTest, MissingParametersAreEmpty) {
  const char* argv[] = {"kestshow", " 12", "D:\\BBS"};
  // The count includes the program's name, so two parameters are given here and the third, the
  // screen name, stays empty.
  const DoorParameters p = ParseDoorParameters(3, const_cast<char**>(argv));
  EXPECT_TRUE(p.userIndexIsNumber);
  EXPECT_EQ(p.userIndex, 12);
  // The text is kept as typed, with its leading blank, beside the parsed number.
  EXPECT_EQ(p.userIndexText, " 12");
  EXPECT_EQ(p.controlDirectory, "D:\\BBS");
  EXPECT_EQ(p.screenName, "");
  const char* alone[] = {"kestshow"};
  EXPECT_FALSE(
      ParseDoorParameters(1, const_cast<char**>(alone)).userIndexIsNumber);
}

TEST(ParseDoorParametersTest, DropFileOptionAndDash) {
  const char* argv[] = {"kestshow", "--dropfile", "N1/DOOR32.SYS",
                        "-",        "D:\\BBS",    "EXP"};
  // The option takes the word behind it, so neither of the two counts as a parameter. The dash
  // then fills the user index's place and leaves the directory and screen name in theirs.
  DoorParameters p = ParseDoorParameters(6, const_cast<char**>(argv));
  EXPECT_EQ(p.dropFilePath, "N1/DOOR32.SYS");
  EXPECT_TRUE(p.userFromDropFile);
  EXPECT_FALSE(p.userIndexIsNumber);
  EXPECT_EQ(p.controlDirectory, "D:\\BBS");
  EXPECT_EQ(p.screenName, "EXP");
  EXPECT_EQ(p.optionError, "");

  const char* after[] = {"kestshow", "3", "D:\\BBS", "EXP",
                         "--dropfile=DOOR.SYS"};
  // The form with an equals sign is one word, and it may follow the parameters. The number 3 keeps
  // the caller from being taken from the drop file, although one is named.
  p = ParseDoorParameters(5, const_cast<char**>(after));
  EXPECT_EQ(p.dropFilePath, "DOOR.SYS");
  EXPECT_FALSE(p.userFromDropFile);
  EXPECT_EQ(p.userIndex, 3);
  EXPECT_EQ(p.screenName, "EXP");

  // After "--" every word is a parameter.
  const char* ended[] = {"kestshow", "--", "--dropfile", "D", "E"};
  // The word that would otherwise be an option becomes the user index text.
  p = ParseDoorParameters(5, const_cast<char**>(ended));
  EXPECT_EQ(p.userIndexText, "--dropfile");
  EXPECT_EQ(p.dropFilePath, "");

  // The option as last word and the option with nothing behind its equals sign must give the same
  // message.
  for (const char* missing : {"--dropfile", "--dropfile="}) {
    const char* bare[] = {"kestshow", "1", "D", "E", missing};
    p = ParseDoorParameters(5, const_cast<char**>(bare));
    EXPECT_EQ(p.optionError, "--dropfile needs the drop file's path")
        << missing;
  }
}

TEST(ParseDoorParametersTest, NodeOption) {
  const char* argv[] = {"kestshow", "--node", "12", "1", "D", "--node=3", "E"};
  // Options may stand between parameters, and the later one wins: 12 is read first and 3 replaces
  // it. With both taken out, 1, D and E remain in order.
  DoorParameters p = ParseDoorParameters(7, const_cast<char**>(argv));
  EXPECT_EQ(p.node, 3);
  EXPECT_EQ(p.userIndex, 1);
  EXPECT_EQ(p.screenName, "E");
  EXPECT_EQ(p.optionError, "");
  // A node given on the command line must be a valid one: unlike a bad value in the environment,
  // it is reported and not passed over.
  for (const char* bad : {"--node=0", "--node=x", "--node="}) {
    const char* words[] = {"kestshow", bad, "1", "D", "E"};
    p = ParseDoorParameters(5, const_cast<char**>(words));
    EXPECT_EQ(p.optionError, "--node needs the node's number (1 to 9999)")
        << bad;
  }
  // Nothing follows the option here, so the reader must stop at the argument count and report an
  // error.
  const char* bare[] = {"kestshow", "1", "D", "E", "--node"};
  EXPECT_NE(ParseDoorParameters(5, const_cast<char**>(bare)).optionError, "");
}

}  // namespace
}  // namespace door
