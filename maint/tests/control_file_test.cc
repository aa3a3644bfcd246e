// SPDX-License-Identifier: MIT
#include "maint/config/control_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>

#include "platform/fake_env.h"

namespace maint {
namespace {

// Checks the path from the text of KESTRAVA.CTL to a filled Settings. ControlItemSplitter cuts
// text into items at commas and line ends, ApplyControlItem turns one item into a setting and an
// outcome, and ReadControlFile takes a whole file, continues lists along a line and can report to
// an observer. Read gives each text a fresh fake environment and default Settings, so no case sees
// values of another. A splitter driven by hand needs Finish after its last Feed, or a last item
// without a line end stays inside it.
Settings Read(const std::string& text) {
  platform::FakeEnv env;
  env.SetFile("KESTRAVA.CTL", text);
  Settings settings;
  EXPECT_TRUE(ReadControlFile(&env, &settings).ok());
  return settings;
}

// Positions count from 1: in the first text the blanks stand at 9 to 11, so the answer is 12, the
// first digit.
TEST(SkipBlanks, OnlyBlanksAreSkipped) {
  EXPECT_EQ(SkipBlanks("WARNDAYS   14", 9), 12u);
  EXPECT_EQ(SkipBlanks("WARNDAYS\t14", 9), 9u);
  // Blanks up to the end give the length plus one, 10 + 1, a position that holds no character.
  EXPECT_EQ(SkipBlanks("WARNDAYS  ", 9), 11u);
  EXPECT_EQ(SkipBlanks("", 1), 1u);
}

// Inside quotes a comma is kept and a line end becomes a single CR. The closing quote ends the
// item and takes the blanks and the comma behind it along, so no empty item follows. Leading
// blanks and tabs go, but at the end only blanks are trimmed, which is why an X followed by tab
// and blank keeps its tab.
TEST(SplitControlItems, CommaSeparatedRules) {
  struct Case {
    std::string text;
    std::vector<std::string> items;
  } cases[] = {
      {"A\r\nB\r\n", {"A", "B"}},
      {"A\rB", {"A", "B"}},
      // An LF alone ends nothing and is dropped.
      // An LF alone ends a line as CR LF does; a CR alone too.
      {"A\nB,C\nD", {"A", "B", "C", "D"}},
      {"A\n\rB\r\n\nC\rD", {"A", "", "B", "", "C", "D"}},
      {"; comment\nWARNDAYS 5\n", {"; comment", "WARNDAYS 5"}},
      {"\"a\nb\"\nc", {"a\rb", "c"}},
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

// Keys match in any case, underscores in a name become blanks, and a directory gets a closing
// backslash only if it lacks one. In a flag key the set letters A and B pick index 0 and 1, behind
// the level if there is one.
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
  // A key without a value counts as an empty directory and still gets its backslash, unlike an
  // absent key, which leaves the string empty.
  EXPECT_EQ(Read("EXTDATEDIR").extDateFile, "\\KESTRAVA.DAT");
  EXPECT_EQ(Read("LOGFILE").logDirectory, "\\");
  EXPECT_EQ(Read("WARNDAYS 5\r\nWARNDAYS 7\r\n").warnDays, 7);
  // A comma ends a comment too: the text behind it is an item of its own and sets MAXLEVL.
  EXPECT_EQ(Read("; WARNDAYS, MAXLEVL 10").maxLevel, 10);
  EXPECT_EQ(Read("WARNDAYS abc").warnDays, 0);
  // A line feed alone ends nothing: one item up to the first comma.
  EXPECT_EQ(Read("WARNDAYS 5\nMAXLEVL 10,MAXLEVL 20").warnDays, 5);
  EXPECT_EQ(Read("WARNDAYS 5\nMAXLEVL 10,MAXLEVL 20").maxLevel, 20);
  // A quoted item that begins with a blank is ignored.
  EXPECT_EQ(Read("\" WARNDAYS 5\"").warnDays, 0);
  // Numbers beyond a signed word are clamped; only five characters count.
  EXPECT_EQ(Read("REGUSERSEC 99999").regUserSec, 32767);
  // The sign takes one of the five characters, so -99999 is read as -9999 and needs no clamping.
  EXPECT_EQ(Read("REGUSERSEC -99999").regUserSec, -9999);
}

TEST(ReadControlFile, LevelCharacterOutsideOneToFiveNamesNoEntry) {
  for (const char* text :
       {"UPGUSERSEC 100", "UPGUSERSEC0 100", "UPGUSERSEC6 100", "NETCREDT9 5",
        "UPGAFLAG0 XX", "UPGAFLAG"}) {
    Settings s = Read(text);
    // Index 0 is looked at too, because a level digit of 0 used unchecked as an index would land
    // there.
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

TEST(ControlItemSplitter, ItemsDoNotDependOnHowTheTextIsFed) {
  const std::string text =
      "  WARNDAYS 14 \r\n\"SYSOPNAME A,_B\"  ,MAXLEVL 10\r\n\t\r\n;c\r\n\"x\"y";
  const std::vector<std::string> whole = SplitControlItems(text);
  // With pieces of one character the text is cut at every place, between CR and LF and inside the
  // quotes too, so the splitter must carry its state from one Feed to the next.
  for (size_t piece : {1, 2, 3, 7}) {
    std::vector<std::string> items;
    ControlItemSplitter splitter(
        [&items](const ControlItem& item) { items.push_back(item.text); });
    for (size_t i = 0; i < text.size(); i += piece) {
      splitter.Feed(text.data() + i, std::min(piece, text.size() - i));
    }
    splitter.Finish();
    EXPECT_EQ(items, whole) << piece;
  }
}

TEST(ControlItemSplitter, EachItemKnowsItsLine) {
  std::vector<std::pair<std::string, int64_t>> items;
  ControlItemSplitter splitter([&items](const ControlItem& item) {
    items.push_back({item.text, item.line});
  });
  const std::string text = "A,B\r\n\r\n\"C\r\nD\",E\r\nF\nG\rH";
  splitter.Feed(text.data(), text.size());
  splitter.Finish();
  const std::vector<std::pair<std::string, int64_t>> expected = {
      {"A", 1}, {"B", 1}, {"", 2},  {"C\rD", 3},
      {"E", 4}, {"F", 5}, {"G", 6}, {"H", 7}};
  EXPECT_EQ(items, expected);
}

TEST(ControlItemSplitter, CrLfSplitBetweenTwoFeedsIsOneLineEnd) {
  std::vector<std::pair<std::string, int64_t>> items;
  ControlItemSplitter splitter([&items](const ControlItem& item) {
    items.push_back({item.text, item.line});
  });
  splitter.Feed("A\r", 2);
  splitter.Feed("\nB\n", 3);
  splitter.Finish();
  const std::vector<std::pair<std::string, int64_t>> expected = {{"A", 1},
                                                                 {"B", 2}};
  EXPECT_EQ(items, expected);
}

TEST(ControlItemSplitter, AnItemKeepsAtMostItsLimit) {
  std::vector<ControlItem> items;
  ControlItemSplitter splitter(
      [&items](const ControlItem& item) { items.push_back(item); });
  // The key and its blank take 10 characters, so the first item is 10 over the limit. The excess
  // is dropped up to the comma instead of becoming another item, and cut tells that text was lost.
  const std::string text =
      "SYSOPNAME " + std::string(kMaxControlItemLength, 'x') + ",WARNDAYS 3";
  splitter.Feed(text.data(), text.size());
  splitter.Finish();
  ASSERT_EQ(items.size(), 2u);
  EXPECT_EQ(items[0].text.size(), kMaxControlItemLength);
  EXPECT_TRUE(items[0].cut);
  EXPECT_EQ(items[1].text, "WARNDAYS 3");
  EXPECT_FALSE(items[1].cut);
}

TEST(ReadControlFile, AFileOfCommasOnlyKeepsDefaults) {
  Settings s = Read(std::string(300000, ',') + "WARNDAYS 9");
  EXPECT_EQ(s.warnDays, 9);
}

// Applies one item to default Settings and keeps only the outcome, so the result depends on that
// item alone.
ControlItemOutcome Outcome(const std::string& item) {
  Settings settings;
  ControlItemOutcome outcome;
  ApplyControlItem(item, &settings, &outcome);
  return outcome;
}

TEST(ApplyControlItem, TellsWhatAnItemDid) {
  using Kind = ControlItemOutcome::Kind;
  struct Case {
    std::string item;
    Kind kind;
    std::string key;
    // The value as taken, not as written: WARNDAYS 1000 gives 100, and EXTDATEDIR gives the
    // directory with the file name added.
    std::string value;
    // Compared in order. A reading that loses nothing needs no note: 014 reads as 14 without one,
    // 12x reads as 12 with one.
    std::vector<std::string> notes;
  } cases[] = {
      {"", Kind::kNothing, "", "", {}},
      {"; WARNDAYS 3", Kind::kNothing, "", "", {}},
      {"WARNDAY 14", Kind::kUnknown, "", "", {}},
      {"WARNDAYS 14", Kind::kSet, "WARNDAYS", "14", {}},
      {"GRACEDAYS 7 days",
       Kind::kSet,
       "GRACEDAYS",
       "7",
       {"only the number is read: \"7 days\" reads as 7"}},
      {"warndays +14 days",
       Kind::kSet,
       "WARNDAYS",
       "14",
       {"only the number is read: \"+14 days\" reads as 14"}},
      {"WARNDAYS 014", Kind::kSet, "WARNDAYS", "14", {}},
      {"WARNDAYS 1000",
       Kind::kSet,
       "WARNDAYS",
       "100",
       {"\"1000\" reads as 100 (only 3 characters are read)"}},
      {"NETCREDT2 2.5",
       Kind::kSet,
       "NETCREDT2",
       "2",
       {"\"2.5\" reads as 2 (the fraction is rounded)"}},
      {"REGUSERSEC 99999",
       Kind::kSet,
       "REGUSERSEC",
       "32767",
       {"\"99999\" reads as 32767 (beyond -32768 to 32767)"}},
      {"MAXLEVL ten",
       Kind::kSet,
       "MAXLEVL",
       "0",
       {"\"ten\" reads as 0 (not a number)"}},
      {"MAXLEVL 12x", Kind::kSet, "MAXLEVL", "12", {"\"12x\" reads as 12"}},
      {"MAXLEVL", Kind::kSet, "MAXLEVL", "0", {"no value: reads as 0"}},
      {"UPGUSERSEC 100",
       Kind::kNoLevel,
       "UPGUSERSEC",
       "",
       {"no level digit 1 to 5 right after UPGUSERSEC: sets nothing"}},
      {"UPGAFLAG3 XX-----XYZ",
       Kind::kSet,
       "UPGAFLAG3",
       "XX-----X",
       {"\"XX-----XYZ\" is cut to its first 8 characters: \"XX-----X\""}},
      {"REGBFLAG xx",
       Kind::kSet,
       "REGBFLAG",
       "xx",
       {"\"xx\" changes no flag: only a capital X sets a flag and - clears it",
        "a small x leaves its flag as it is; only a capital X sets it"}},
      {"RENEWFLAG d8",
       Kind::kSet,
       "RENEWFLAG",
       "d8",
       {"\"d8\" names no flag (a set letter A to D, then a flag digit 1 to 8):"
        " no warning is remembered, so every UPDATE warns again"}},
      {"RENEWFLAG A12",
       Kind::kSet,
       "RENEWFLAG",
       "A12",
       {"\"A12\" reads as A2 (the first and the last character)"}},
      {"SYSOPNAME John Q",
       Kind::kSet,
       "SYSOPNAME",
       "John",
       {"only the first word is read: \"John Q\" reads as \"John\""}},
      {"SYSOPNAME " + std::string(40, 'n'),
       Kind::kSet,
       "SYSOPNAME",
       std::string(40, 'n'),
       {"the name is 40 characters; a message holds 35: posted as \"" +
        std::string(35, 'n') + "\""}},
      {"LOGFILE",
       Kind::kSet,
       "LOGFILE",
       "\\",
       {"no value: reads as \\, the root of the current drive"}},
      {"EXTDATEDIR C:\\D", Kind::kSet, "EXTDATEDIR", "C:\\D\\KESTRAVA.DAT", {}},
      {"ledger yes", Kind::kSet, "LEDGER", "YES", {}},
      {"LEDGER NO", Kind::kSet, "LEDGER", "NO", {}},
      {"LEDGER ON",
       Kind::kSet,
       "LEDGER",
       "NO",
       {"\"ON\" reads as NO (LEDGER takes YES or NO)"}},
  };
  for (const Case& c : cases) {
    ControlItemOutcome outcome = Outcome(c.item);
    EXPECT_EQ(outcome.kind, c.kind) << c.item;
    EXPECT_EQ(outcome.key, c.key) << c.item;
    EXPECT_EQ(outcome.value, c.value) << c.item;
    EXPECT_EQ(outcome.notes, c.notes) << c.item;
  }
}

TEST(ReadControlFile, TheLedgerIsOnOnlyWithYes) {
  EXPECT_FALSE(Read("").ledger);
  EXPECT_TRUE(Read("LEDGER Yes\r\n").ledger);
  EXPECT_FALSE(Read("LEDGER YES\r\nLEDGER NO\r\n").ledger);
  EXPECT_FALSE(Read("LEDGER\r\n").ledger);
}

TEST(ReadControlFile, TheNoticeBoardIsABoardOfTheBase) {
  const struct {
    const char* text;
    int16_t board;
  } cases[] = {
      {"", 1},
      {"NOTICEBOARD 7\r\n", 7},
      {"noticeboard   200\r\n", 200},
      // No board of MSGINFO.BBS's 200: the notices stay on board 1.
      {"NOTICEBOARD 0\r\n", 1},
      {"NOTICEBOARD 201\r\n", 1},
      {"NOTICEBOARD -3\r\n", 1},
      {"NOTICEBOARD\r\n", 1},
  };
  // 0 and 201 lie just outside the range on either side; 201 falls back to the default 1, not to
  // the nearest board, 200.
  for (const auto& c : cases) {
    EXPECT_EQ(Read(c.text).noticeBoard, c.board) << c.text;
  }
}

TEST(ReadControlFile, TheObserverSeesEveryItemWithItsLine) {
  platform::FakeEnv env;
  env.SetFile("KESTRAVA.CTL", "WARNDAYS 5\r\n; c\r\nWARNDAY 7,MAXLEVL 9\r\n");
  Settings settings;
  std::vector<std::string> seen;
  ASSERT_TRUE(
      ReadControlFile(
          &env, &settings,
          [&seen](const ControlItem& item, const ControlItemOutcome& outcome) {
            seen.push_back(std::to_string(item.line) + ":" + outcome.key);
          })
          .ok());
  EXPECT_EQ(seen,
            (std::vector<std::string>{"1:WARNDAYS", "2:", "3:", "3:MAXLEVL"}));
  EXPECT_EQ(settings.maxLevel, 9);
}

// A comma ends an item, so 7 and 1 arrive as items of their own and are added to the list that the
// key before them began. The single fields warnDays and renewFlag hold the first value of their
// list.
TEST(ReadControlFile, ListsGoOnOverTheItemsOfTheirLine) {
  Settings s = Read(
      "WARNDAYS 30,7, 1\r\nRENEWFLAG A1,A2,A3\r\nGRACEDAYS 5\r\n"
      "graceflag B4\r\nSUMMARY yes\r\n");
  EXPECT_EQ(s.warnDaysList, (std::vector<int16_t>{30, 7, 1}));
  EXPECT_EQ(s.warnDays, 30);
  EXPECT_EQ(s.renewFlags, (std::vector<std::string>{"A1", "A2", "A3"}));
  EXPECT_EQ(s.renewFlag, "A1");
  EXPECT_EQ(s.graceDays, 5);
  EXPECT_EQ(s.graceFlag, "B4");
  EXPECT_TRUE(s.summary);
}

TEST(ReadControlFile, AListEndsWithItsLineOrAKey) {
  // A number on the next line, or behind another key, is no stage.
  Settings s = Read("WARNDAYS 30\r\n7\r\nWARNDAYS 14,MAXLEVL 9,3\r\n");
  // 30 is gone because the second WARNDAYS starts afresh, 7 stood on a line of its own, and 3 came
  // after MAXLEVL had ended the list.
  EXPECT_EQ(s.warnDaysList, (std::vector<int16_t>{14}));
  EXPECT_EQ(s.maxLevel, 9);
  // What is no value of the list's form is ignored, as it always was, and
  // ends the list.
  s = Read("WARNDAYS 14, two weeks, 7\r\nRENEWFLAG D8, the flag, A1\r\n");
  EXPECT_EQ(s.warnDaysList, (std::vector<int16_t>{14}));
  EXPECT_EQ(s.renewFlags, (std::vector<std::string>{"D8"}));
  s = Read("WARNDAYS 30,+7,1\r\nRENEWFLAG a1,B2\r\n");
  EXPECT_EQ(s.warnDaysList, (std::vector<int16_t>{30, 7, 1}));
  EXPECT_EQ(s.renewFlags, (std::vector<std::string>{"a1", "B2"}));
  // A key given again begins its list again.
  s = Read("RENEWFLAG A1,A2\r\nRENEWFLAG C3\r\n");
  EXPECT_EQ(s.renewFlags, (std::vector<std::string>{"C3"}));
}

TEST(ReadControlFile, WithoutTheNewKeysNothingIsOn) {
  Settings s = Read("WARNDAYS 14\r\nRENEWFLAG A1\r\nSUMMARY\r\n");
  EXPECT_EQ(s.warnDaysList, (std::vector<int16_t>{14}));
  EXPECT_EQ(s.graceDays, 0);
  EXPECT_FALSE(s.summary);
}

TEST(ReadControlFile, TheObserverSeesListValuesAsListed) {
  platform::FakeEnv env;
  env.SetFile("KESTRAVA.CTL", "WARNDAYS 30,7x\r\nSUMMARY maybe\r\n");
  Settings settings;
  std::vector<std::string> seen;
  ASSERT_TRUE(
      ReadControlFile(
          &env, &settings,
          [&seen](const ControlItem&, const ControlItemOutcome& outcome) {
            // The kind is written as a number, and the expected strings use the same cast, so the
            // enum's numbering may change without breaking this test.
            std::string text = std::to_string(static_cast<int>(outcome.kind)) +
                               ":" + outcome.key + "=" + outcome.value;
            for (const std::string& n : outcome.notes) {
              text += "|" + n;
            }
            seen.push_back(text);
          })
          .ok());
  const int set = static_cast<int>(ControlItemOutcome::Kind::kSet);
  const int listed = static_cast<int>(ControlItemOutcome::Kind::kListed);
  // The item 7x names no key, yet its outcome carries the key of the list and the whole list so
  // far, 30,7.
  EXPECT_EQ(seen,
            (std::vector<std::string>{
                std::to_string(set) + ":WARNDAYS=30",
                std::to_string(listed) + ":WARNDAYS=30,7|\"7x\" reads as 7",
                std::to_string(set) +
                    ":SUMMARY=NO|\"MAYBE\" reads as NO (write YES or "
                    "NO)"}));
}

TEST(ControlKeysTest, TheManualPageNamesEveryKey) {
  // Each key as written in kestrava(1): a key of each level with its
  // digit, a key of each flag set as the range from set A to set D
  // ("REGAFLAG ... REGDFLAG").
  std::ifstream in(KESTRAVA_MAN_PAGE);
  // Stops here if the page cannot be opened; an empty page would report the keys one by one as
  // missing.
  ASSERT_TRUE(in) << KESTRAVA_MAN_PAGE;
  // The extra parentheses round the first iterator keep this a variable; without them the line
  // would declare a function.
  const std::string page((std::istreambuf_iterator<char>(in)),
                         std::istreambuf_iterator<char>());
  for (const std::string& key : ControlKeys()) {
    const std::string digit = IsLevelKey(key) ? "1" : "";
    std::string first = key, last = key;
    // A key such as UPGAFLAG has eight characters with FLAG from index 4, so index 3 is the set
    // letter. RENEWFLAG has nine and is looked up only as it stands.
    if (key.size() == 8 && key.compare(4, 4, "FLAG") == 0) {
      first[3] = 'A';
      last[3] = 'D';
    }
    // In a range only the first key needs the digit: for UPGBFLAG the page must hold either
    // UPGBFLAG1, or both UPGAFLAG1 and UPGDFLAG.
    const bool named = page.find(key + digit) != std::string::npos ||
                       (page.find(first + digit) != std::string::npos &&
                        page.find(last) != std::string::npos);
    EXPECT_TRUE(named) << key << " is not in " << KESTRAVA_MAN_PAGE;
  }
}

}  // namespace
}  // namespace maint
