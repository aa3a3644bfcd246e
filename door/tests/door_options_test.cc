// SPDX-License-Identifier: MIT
#include "door/door_options.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace door {
namespace {

// Checks how the door's settings are read from environment variables and how each text form is
// judged. Read stands in for the process environment with a map, so a test sees just the variables
// it lists and leaves the real ones alone. The Parse functions are also called directly on tables
// of good and bad texts, where a bad text gives a default or an unset value.
DoorOptions Read(const std::map<std::string, std::string>& environment) {
  // A missing name gives a null pointer, as getenv does. The pointers returned for the others
  // belong to the map, which outlives the call even when it is a temporary argument.
  return ReadDoorOptions([&environment](const char* name) -> const char* {
    auto it = environment.find(name);
    return it == environment.end() ? nullptr : it->second.c_str();
  });
}

TEST(DoorOptionsTest, ReadOnceFromTheEnvironment) {
  const DoorOptions options = Read({{"FOSSIL_COM1", "fd:3,telnet"},
                                    {"FOSSIL_COM9", "/dev/pts/4"},
                                    {"FOSSIL_COM2", ""},
                                    {"FOSSIL_LOCAL", "none"},
                                    {"FOSSIL_TIMEOUT", "5"}});
  // The array is indexed by the number in the variable's name, so FOSSIL_COM1 is element 1, not
  // element 0.
  EXPECT_EQ(options.fossilCom[1], "fd:3,telnet");
  EXPECT_EQ(options.fossilCom[9], "/dev/pts/4");
  // An empty value counts as unset.
  EXPECT_FALSE(options.fossilCom[2].has_value());
  EXPECT_EQ(options.fossilLocal, "none");
  EXPECT_EQ(options.fossilTimeout, 5);

  const DoorOptions defaults = Read({});
  for (const auto& com : defaults.fossilCom) EXPECT_FALSE(com.has_value());
  EXPECT_FALSE(defaults.fossilLocal.has_value());
  EXPECT_EQ(defaults.fossilTimeout, kDefaultFossilTimeout);
}

// Blanks around the number are allowed and 0 is a valid timeout, not a request for the default.
// Nine nines still fit an int, while ten nines exceed 2147483647 and give 60 instead of a clipped
// value.
TEST(DoorOptionsTest, TimeoutIsWholeSecondsOrTheDefault) {
  const struct {
    const char* text;
    int seconds;
  } kCases[] = {{"0", 0},           {"120", 120},
                {" 7 ", 7},         {"", 60},
                {"-1", 60},         {"1.5", 60},
                {"5s", 60},         {"abc", 60},
                {"9999999999", 60}, {"999999999", 999999999}};
  for (const auto& c : kCases) {
    EXPECT_EQ(ParseFossilTimeout(c.text), c.seconds) << c.text;
  }
}

// Case, an optional hyphen and outer blanks do not matter, but a blank inside the word does.
TEST(DoorOptionsTest, CharsetIsUtf8OnlyWhenNamed) {
  EXPECT_TRUE(Read({{"FOSSIL_CHARSET", "utf8"}}).lineUtf8);
  EXPECT_FALSE(Read({}).lineUtf8);
  const struct {
    const char* text;
    bool utf8;
  } kCases[] = {{"utf8", true},   {"UTF-8", true},  {" Utf8 ", true},
                {"cp437", false}, {"utf 8", false}, {"utf16", false},
                {"", false}};
  for (const auto& c : kCases) {
    EXPECT_EQ(ParseFossilCharsetIsUtf8(c.text), c.utf8) << c.text;
  }
}

// FOSSIL_TELNET decides when set; Synchronet's environment tells that the
// board escapes 0xFF itself; its node number, or OpenDoors' TASK, names
// the node.
TEST(DoorOptionsTest, TelnetAndTheBoardsEnvironment) {
  const struct {
    const char* text;
    std::optional<bool> telnet;
  } kCases[] = {{"yes", true},       {" NO ", false},     {"Yes", true},
                {"1", std::nullopt}, {"y", std::nullopt}, {"", std::nullopt}};
  // An unset optional is kept apart from false, so that a caller can tell "no" from no usable
  // answer.
  for (const auto& c : kCases) {
    EXPECT_EQ(ParseFossilTelnet(c.text), c.telnet) << c.text;
  }
  EXPECT_FALSE(Read({}).telnet.has_value());
  EXPECT_EQ(Read({{"FOSSIL_TELNET", "no"}}).telnet, false);

  // Both node variables are set here, and SBBSNNUM wins over TASK.
  const DoorOptions synchronet =
      Read({{"SBBSNODE", "/sbbs/node2/"}, {"SBBSNNUM", "2"}, {"TASK", "7"}});
  EXPECT_TRUE(synchronet.boardEscapesTelnet);
  EXPECT_EQ(synchronet.node, 2);
  // An unusable SBBSNNUM does not block TASK, and without SBBSNODE it does not mark the board as
  // one that escapes for itself.
  const DoorOptions task = Read({{"TASK", "7"}, {"SBBSNNUM", "x"}});
  EXPECT_FALSE(task.boardEscapesTelnet);
  EXPECT_EQ(task.node, 7);
  EXPECT_EQ(Read({}).node, 0);
  // Zero means that no node is known, so it can never be a node's own number; valid ones run from
  // 1 to 9999.
  for (const char* bad : {"0", "-1", "10000", "2a", ""}) {
    EXPECT_EQ(ParseNodeNumber(bad), 0) << bad;
  }
  EXPECT_EQ(ParseNodeNumber(" 9999 "), 9999);
}

}  // namespace
}  // namespace door
