// SPDX-License-Identifier: MIT
#include "maint/commands/command_table.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "maint/config/nearest_name.h"

namespace maint {
namespace {

// The word must match in full and in case: a shorter, longer or lower-case one finds nothing, and
// neither does an option. The words *1 and *5 share one entry, while *0 and *6 fall outside it.
TEST(CommandTableTest, WordOneNamesExactlyOneCommand) {
  const struct {
    const char* word;
    const char* command;  // the entry's first name; nullptr: no command
  } cases[] = {
      {"*1", "*1"},
      {"*5", "*1"},
      {"UPDATE", "UPDATE"},
      {"STATS", "STATS"},
      {"STATSSUBONLY", "STATSSUBONLY"},
      {"*0", nullptr},
      {"*6", nullptr},
      {"*", nullptr},
      {"*12", nullptr},
      {"STAT", nullptr},
      {"UPDATES", nullptr},
      {"update", nullptr},
      {"", nullptr},
      {"STATSSUB", nullptr},
      {"--check", nullptr},
      {"--help", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.word);
    const DispatchEntry* entry = FindCommand(c.word);
    if (c.command == nullptr) {
      EXPECT_EQ(entry, nullptr);
    } else {
      // Stops the test before the next line would follow a null pointer.
      ASSERT_NE(entry, nullptr);
      EXPECT_EQ(entry->names.front(), c.command);
    }
  }
}

// Every entry can be dispatched: an option runs alone, sets the run up or
// is read; a command matches its own names and has a usage line.
TEST(CommandTableTest, EveryEntryIsComplete) {
  for (const DispatchEntry& entry : DispatchTable()) {
    SCOPED_TRACE(entry.names.front());
    ASSERT_FALSE(entry.names.empty());
    ASSERT_FALSE(entry.usage.empty());
    if (entry.IsOption()) {
      // An option is found by its names through FindOption, so it carries no matcher of its own.
      EXPECT_EQ(entry.matches, nullptr);
      EXPECT_TRUE(entry.names.front().starts_with("--"));
      for (const std::string& name : entry.names) {
        EXPECT_TRUE(LooksLikeOption(name)) << name;
        // Compares addresses, so a name that two entries shared would fail for one of them.
        EXPECT_EQ(FindOption(name), &entry) << name;
      }
      // An option that runs before anything looks at nothing but its own
      // value, so it cannot read the board.
      if (entry.stage == Stage::kBeforeAnything) {
        EXPECT_NE(entry.act, nullptr);
      }
      if (entry.apply != nullptr) {
        // Options that set the run up must do so before start-up, as it could not heed them later.
        EXPECT_EQ(entry.stage, Stage::kBeforeStartUp);
      }
    } else {
      EXPECT_EQ(entry.stage, Stage::kAfterStartUp);
      EXPECT_EQ(entry.act, nullptr);
      for (const std::string& name : entry.names) {
        EXPECT_EQ(FindCommand(name), &entry) << name;
      }
    }
  }
}

struct Parsed {
  bool ok;
  std::string tail;
  std::string error;
  CommandLine line;
};

// Puts the program's name in front, as main receives it, so the caller lists just the words after
// it.
Parsed Parse(std::vector<std::string> args) {
  args.insert(args.begin(), "kestrava");
  std::vector<char*> argv;
  // The pointers lead into the strings of args, so they are taken after the insertion above, which
  // may move the strings.
  for (std::string& arg : args) argv.push_back(arg.data());
  // Ends the list with a null, as main's does. The count passed below comes from args and leaves
  // it out.
  argv.push_back(nullptr);
  Parsed p;
  const platform::Status parsed =
      ParseCommandLine(static_cast<int>(args.size()), argv.data(), &p.line);
  p.ok = parsed.ok();
  p.error = parsed.message();
  p.tail = p.line.tail;
  return p;
}

TEST(CommandTableTest, OptionsStandAnywhere) {
  // Options are recorded under the first name of their entry: -h is found as --help and -C as
  // --board. The tail is the remaining words joined by single blanks, so two empty words before
  // UPDATE leave two blanks.
  const struct {
    std::vector<std::string> args;
    std::string tail;
    std::vector<std::string> options;
  } cases[] = {
      {{"UPDATE", "--help"}, "UPDATE", {"--help"}},
      {{"--check", "UPDATE"}, "UPDATE", {"--check"}},
      {{"STATS", "-h", "X.TXT"}, "STATS X.TXT", {"--help"}},
      {{"*1", "JOHN", "SMITH", "-V"}, "*1 JOHN SMITH", {"--version"}},
      // Day counts and a lone dash are words.
      {{"*1", "JOHN", "SMITH", "-30"}, "*1 JOHN SMITH -30", {}},
      {{"*1", "JOHN", "SMITH", "-7", "-"}, "*1 JOHN SMITH -7 -", {}},
      // Empty words stay, for the blanks of the command tail.
      {{"", "", "UPDATE"}, "  UPDATE", {}},
      // After "--" every word is a word.
      {{"STATS", "--", "--help"}, "STATS --help", {}},
      {{"-C", "/srv/bbs", "UPDATE"}, "UPDATE", {"--board"}},
      {{"UPDATE", "--board=/srv/bbs"}, "UPDATE", {"--board"}},
      {{"-C/srv/bbs", "UPDATE"}, "UPDATE", {"--board"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    Parsed p = Parse(c.args);
    ASSERT_TRUE(p.ok) << p.error;
    EXPECT_EQ(p.tail, c.tail);
    std::vector<std::string> given;
    for (const auto& [name, value] : p.line.options) given.push_back(name);
    EXPECT_EQ(given, c.options);
    if (p.line.Has("--board")) {
      // The value is the same whether it is the next word, follows an equals sign or is joined to
      // -C.
      EXPECT_EQ(p.line.Value("--board"), "/srv/bbs");
    }
  }
}

TEST(CommandTableTest, MistakesInOptionsAreNamed) {
  // The name is cut at the equals sign before the search, so --chek=1 gets the same hint as
  // --chek. A missing value and an empty one have different messages, and the name is repeated as
  // it was typed, -C or --board.
  const struct {
    std::vector<std::string> args;
    std::string error;
  } cases[] = {
      {{"--chek"}, "unknown option --chek (did you mean --check?)"},
      {{"UPDATE", "--HELP"}, "unknown option --HELP (did you mean --help?)"},
      {{"-v"}, "unknown option -v (did you mean -V?)"},
      {{"STATS", "-x"}, "unknown option -x"},
      {{"--chek=1"}, "unknown option --chek (did you mean --check?)"},
      {{"--frobnicate"}, "unknown option --frobnicate"},
      {{"UPDATE", "-UPDATE"}, "unknown option -UPDATE"},
      {{"UPDATE", "-C"}, "option -C needs a value: -C DIR"},
      {{"--board"}, "option --board needs a value: --board DIR"},
      {{"--board="}, "option --board: names no directory"},
      {{"--check=yes"}, "option --check takes no value"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    Parsed p = Parse(c.args);
    EXPECT_FALSE(p.ok);
    EXPECT_EQ(p.error, c.error);
  }
}

TEST(CommandTableTest, UnknownCommandGetsTheNearestName) {
  EXPECT_EQ(UnknownCommandLine("UPDAT"),
            "unknown command UPDAT (did you mean UPDATE?)");
  EXPECT_EQ(UnknownCommandLine("STAT"),
            "unknown command STAT (did you mean STATS?)");
  // No command is close enough to EXPIRE, so the line ends without a hint.
  EXPECT_EQ(UnknownCommandLine("EXPIRE"), "unknown command EXPIRE");
}

TEST(NearestNameTest, OnlyCloseNamesAreOffered) {
  const std::vector<std::string> names = {"--check", "--help", "-h", "-V"};
  // Two letters changing places cost two edits, which is still close enough for a name of this
  // length.
  EXPECT_EQ(NearestName("--chekc", names), "--check");
  EXPECT_EQ(NearestName("--hlep", names), "--help");
  // A difference in case alone is close enough even for a one-letter option, while -x, one edit
  // from -h, is not.
  EXPECT_EQ(NearestName("-H", names), "-h");
  EXPECT_EQ(NearestName("-x", names), "");
  // Three edits from --check and from --help, which is too far.
  EXPECT_EQ(NearestName("--chop", names), "");
  // K becomes S, E becomes I, and a G is added.
  EXPECT_EQ(EditDistance("KITTEN", "SITTING"), 3u);
  // Against an empty word, each letter is one edit.
  EXPECT_EQ(EditDistance("", "ABC"), 3u);
}

}  // namespace
}  // namespace maint
