// SPDX-License-Identifier: MIT
#include "maint/messages/message_template.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "board/calendar.h"
#include "platform/fake_env.h"

namespace maint {
namespace {

// Checks how a notice file becomes a template: a subject in slot 0 and running text cut into
// blocks of 255 characters, with a closing tear line at the end. Most loading tests pass file
// contents through Load() and compare what Body() returns, and Body() checks the block layout on
// the way. Further tests cover the limit of 50 blocks, the replacement of markers such as [name]
// in a loaded template, and the choice of a template by level or stage.
const std::string kClosing = "\r\n---  Tollivar v0.20 by Orvendel";

// Blocks 1 to blockCount joined, after checking the shape every loaded
// template must have: 1 to 50 blocks, all but the last exactly 255
// characters, nothing above the count, and the tear line at the end.
std::string RunningText(const MessageTemplate& tmpl) {
  EXPECT_GE(tmpl.blockCount, 1);
  EXPECT_LE(tmpl.blockCount, 50);
  std::string running;
  // Starts at 1 because slot 0 holds the subject, which is not part of the text.
  for (int block = 1; block <= tmpl.blockCount; ++block) {
    const std::string& slot = tmpl.slots[block];
    if (block < tmpl.blockCount) {
      EXPECT_EQ(slot.size(), 255u) << "block " << block;
    } else {
      EXPECT_GE(slot.size(), 1u);
      EXPECT_LE(slot.size(), 255u);
    }
    running += slot;
  }
  // Text left above the count, for instance from a longer template loaded earlier into the same
  // object, is caught here.
  for (int block = tmpl.blockCount + 1; block <= 50; ++block) {
    EXPECT_TRUE(tmpl.slots[block].empty()) << "block " << block;
  }
  EXPECT_TRUE(running.ends_with(kClosing));
  return running;
}

// The body as loaded: the running text without the closing text.
std::string Body(const MessageTemplate& tmpl) {
  std::string running = RunningText(tmpl);
  // Cuts by length alone, relying on the check in RunningText that the closing text really stands
  // at the end.
  return running.substr(0, running.size() - kClosing.size());
}

MessageTemplate Load(const std::string& contents) {
  platform::FakeEnv env;
  env.SetFile("Warning.msg", contents);
  MessageTemplate tmpl;
  platform::Status status = LoadTemplate(&env, "Warning.msg", &tmpl);
  EXPECT_TRUE(status.ok()) << status.message();
  return tmpl;
}

// `body` is the expected text with line ends as CR LF and without the closing text, which Body()
// removes.
struct TextCase {
  const char* name;
  std::string file;
  std::string subject;
  std::string body;
};

class TemplateTextTest : public testing::TestWithParam<TextCase> {};

TEST_P(TemplateTextTest, SubjectAndBody) {
  const TextCase& c = GetParam();
  MessageTemplate tmpl = Load(c.file);
  EXPECT_EQ(tmpl.slots[0], c.subject);
  EXPECT_EQ(Body(tmpl), c.body);
}

using namespace std::string_literals;

// An unquoted subject ends at the first comma or line end and loses the blanks around it; a quoted
// one keeps commas and line ends up to its closing quote. What follows on the line starts the
// body: in "\"Two\r\nlines\"  , rest" the blanks and the comma go, but the blank before "rest"
// stays. A comma at the line's end leaves an empty body line, while a line without one leaves
// none.
INSTANTIATE_TEST_SUITE_P(
    FirstLine, TemplateTextTest,
    testing::Values(
        TextCase{"UnquotedToComma", "Dues due, pay soon\r\nLine 2\r\n",
                 "Dues due", " pay soon\r\nLine 2\r\n"},
        TextCase{"CommaEndingLineGivesEmptyBodyLine", "Dues,\r\nLine 2\r\n",
                 "Dues", "\r\nLine 2\r\n"},
        TextCase{"BlanksBeforeCommaDropped", "Dues   ,x", "Dues", "x\r\n"},
        TextCase{"QuotedKeepsComma", "\"Hello, friend\"\r\nBody\r\n",
                 "Hello, friend", "Body\r\n"},
        TextCase{"QuotedRunsOverLineEnds", "\"Two\r\nlines\"  , rest\r\nB\r\n",
                 "Two\r\nlines", " rest\r\nB\r\n"},
        TextCase{"TextBehindQuoteBeginsBody", "\"Quoted\"  tail\r\nB\r\n",
                 "Quoted", "tail\r\nB\r\n"},
        TextCase{"UnclosedQuoteRunsToEnd", "\"Open, still\r\nopen",
                 "Open, still\r\nopen", ""},
        TextCase{"BlanksAroundWord", "   Word   \r\nBody\r\n", "Word",
                 "Body\r\n"},
        TextCase{"EmptyFirstLine", "\r\nBody\r\n", "", "Body\r\n"},
        TextCase{"LoneLineFeedEndsSubject", "Sub\nject\r\nBody", "Sub",
                 "ject\r\nBody\r\n"},
        TextCase{"LineFeedsOnly", "Subject\nLine one\n\nLine two\n", "Subject",
                 "Line one\r\n\r\nLine two\r\n"},
        TextCase{"QuotedSubjectThenLineFeed", "\"Sub, ject\"  \nBody\n",
                 "Sub, ject", "Body\r\n"},
        TextCase{"OnlyFirstLine", "Subject\r\n", "Subject", ""},
        TextCase{"OnlyFirstLineWithoutLineEnd", "Subject", "Subject", ""},
        TextCase{"EmptyFile", "", "", ""},
        TextCase{"CtrlZInSubject", "Sub\x1aject\r\nBody", "Sub", ""}),
    [](const auto& info) { return std::string(info.param.name); });

// CR, LF and CR LF each end a line, and all become CR LF. In "A\r\r\n\r\nB" the first CR ends A
// and the two pairs after it give two empty lines. LF followed by CR counts as two line ends. The
// s suffix keeps the NUL characters in their literal, and Ctrl-Z is split from "B" and "C" because
// both are hex digits.
INSTANTIATE_TEST_SUITE_P(
    BodyLines, TemplateTextTest,
    testing::Values(TextCase{"CarriageReturnAloneEndsLine", "S\r\nA\rB\r\n",
                             "S", "A\r\nB\r\n"},
                    TextCase{"EmptyLinesKept", "S\r\nA\r\r\n\r\nB", "S",
                             "A\r\n\r\n\r\nB\r\n"},
                    TextCase{"LoneLineFeedEndsLine", "S\r\nA\nB\r\n", "S",
                             "A\r\nB\r\n"},
                    TextCase{"LineFeedThenCarriageReturn", "S\nA\n\rB", "S",
                             "A\r\n\r\nB\r\n"},
                    TextCase{"NulDropped", "S\r\nA\0B\0\r\n"s, "S", "AB\r\n"},
                    TextCase{"LineTakenWhole", "S\r\n  lead, \"q\" ,x  \r\n",
                             "S", "  lead, \"q\" ,x  \r\n"},
                    TextCase{"CtrlZEndsFile",
                             "S\r\nA\r\n\x1a"
                             "B\r\n",
                             "S", "A\r\n"},
                    TextCase{"CtrlZMidLine",
                             "S\r\nAB\x1a"
                             "C\r\n",
                             "S", "AB\r\n"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(TemplatePackingTest, OnlyFirstLineGivesOneBlockWithTearLine) {
  MessageTemplate tmpl = Load("Renewal\r\n");
  EXPECT_EQ(tmpl.blockCount, 1);
  // Even with no body the closing text takes a block, so a loaded template never has a count of
  // zero.
  EXPECT_EQ(tmpl.slots[1], kClosing);
}

TEST(TemplatePackingTest, LongLineRunsIntoNextBlock) {
  MessageTemplate tmpl = Load("S\r\n" + std::string(300, 'a') + "\r\n");
  ASSERT_EQ(tmpl.blockCount, 2);
  EXPECT_EQ(tmpl.slots[1], std::string(255, 'a'));
  // 300 characters fill block 1 with 255 and leave 45, followed by the line's own CR LF and the
  // closing text.
  EXPECT_EQ(tmpl.slots[2], std::string(45, 'a') + "\r\n" + kClosing);
}

TEST(TemplatePackingTest, LineEndSplitBetweenBlocks) {
  // 254 characters leave one place: CR ends block 1, LF begins block 2.
  MessageTemplate tmpl = Load("S\r\n" + std::string(254, 'a') + "\r\nB\r\n");
  ASSERT_EQ(tmpl.blockCount, 2);
  EXPECT_EQ(tmpl.slots[1], std::string(254, 'a') + "\r");
  EXPECT_EQ(tmpl.slots[2], "\nB\r\n" + kClosing);
}

TEST(TemplatePackingTest, TextOfWholeBlocksLeavesNoEmptyBlock) {
  // 475 + CR LF + 33 closing characters = 510, two full blocks.
  MessageTemplate tmpl = Load("S\r\n" + std::string(475, 'a'));
  EXPECT_EQ(tmpl.blockCount, 2);
  EXPECT_EQ(tmpl.slots[2].size(), 255u);
  EXPECT_TRUE(tmpl.slots[3].empty());
}

// 49 lines of 253 characters: with their CR LF exactly 49 full blocks, so
// block 49 is still the current block and one more line is read.
std::string FortyNineFullBlocks() {
  std::string body;
  // 253 + 2 = 255 characters a line, and 49 lines come to 12495, leaving one block of the 50.
  for (int line = 0; line < 49; ++line) body += std::string(253, 'f') + "\r\n";
  return body;
}

TEST(TemplatePackingTest, LineThatBeginsBlock50IsUsedWholeAndLaterIgnored) {
  MessageTemplate tmpl =
      Load("S\r\n" + FortyNineFullBlocks() + "last line\r\nignored\r\n");
  ASSERT_EQ(tmpl.blockCount, 50);
  // The ignored line would have fitted as well: 11 + 9 + 33 characters are well below 255. It is
  // left out because reading ends once a line has begun block 50.
  EXPECT_EQ(tmpl.slots[50], "last line\r\n" + kClosing);
  EXPECT_EQ(Body(tmpl), FortyNineFullBlocks() + "last line\r\n");
  // Counts the body lines taken, here 49 + 1; `cut` reports that the file held more.
  EXPECT_EQ(tmpl.lineCount, 50);
  EXPECT_TRUE(tmpl.cut);
}

TEST(TemplatePackingTest, LineIsTakenOnlyWhenTearLineStillFits) {
  // Block 50 has 255 places: a line of 220, its CR LF and the 33 closing
  // characters fill it exactly; a line of 221 would push the tear line past
  // block 50, so reading stops before it.
  MessageTemplate fits =
      Load("S\r\n" + FortyNineFullBlocks() + std::string(220, 'z') + "\r\n");
  ASSERT_EQ(fits.blockCount, 50);
  EXPECT_EQ(fits.slots[50], std::string(220, 'z') + "\r\n" + kClosing);
  EXPECT_EQ(fits.lineCount, 50);
  // Block 50 is full, but no line was left behind, so nothing counts as cut.
  EXPECT_FALSE(fits.cut);

  // 221 + 2 + 33 = 256, one character too many. The line is dropped whole, and block 50 holds the
  // closing text alone.
  MessageTemplate too_long = Load("S\r\n" + FortyNineFullBlocks() +
                                  std::string(221, 'z') + "\r\nmore\r\n");
  ASSERT_EQ(too_long.blockCount, 50);
  EXPECT_EQ(Body(too_long), FortyNineFullBlocks());
  EXPECT_EQ(too_long.slots[50], kClosing);
  EXPECT_EQ(too_long.lineCount, 49);
  EXPECT_TRUE(too_long.cut);
}

TEST(TemplatePackingTest, LineLongerThanAllBlocksStopsReading) {
  MessageTemplate tmpl =
      Load("S\r\nfirst\r\n" + std::string(20000, 'x') + "\r\nafter\r\n");
  // The long line exceeds the 50 * 255 = 12750 characters of all blocks. Reading stops there, so
  // "after" is not taken either, although it would fit.
  EXPECT_EQ(Body(tmpl), "first\r\n");
  EXPECT_EQ(tmpl.blockCount, 1);
}

TEST(TemplatePackingTest, RestOfFirstLineCountsAgainstTheLimit) {
  // What follows the comma is treated as a body line and must fit like any other. At 13000
  // characters it does not, so the subject is kept and the body stays empty.
  MessageTemplate tmpl = Load("S," + std::string(13000, 'x') + "\r\nB\r\n");
  EXPECT_EQ(tmpl.slots[0], "S");
  EXPECT_EQ(Body(tmpl), "");
}

TEST(TemplateLoadTest, ReplacesWhatTheTemplateHeld) {
  platform::FakeEnv env;
  env.SetFile("Subscrb1.msg", "Long\r\n" + std::string(600, 'l'));
  env.SetFile("Warning.msg", "Short\r\nx");
  MessageTemplate tmpl;
  ASSERT_TRUE(LoadTemplate(&env, "Subscrb1.msg", &tmpl).ok());
  // 600 + 2 + 33 = 635 characters need three blocks; the second load needs only one.
  ASSERT_EQ(tmpl.blockCount, 3);
  ASSERT_TRUE(LoadTemplate(&env, "Warning.msg", &tmpl).ok());
  EXPECT_EQ(tmpl.slots[0], "Short");
  EXPECT_EQ(Body(tmpl), "x\r\n");  // also checks slots 2 and 3 are empty
}

TEST(TemplateLoadTest, MissingFileIsAnError) {
  platform::FakeEnv env;
  MessageTemplate tmpl;
  EXPECT_FALSE(LoadTemplate(&env, "Warning.msg", &tmpl).ok());
  // A count of 0 marks a template that was not loaded, and TemplateStores relies on the same
  // value.
  EXPECT_EQ(tmpl.blockCount, 0);
}

// Builds a template directly, without the closing text, so RunningText() and Body() would report
// failures on it. All blocks are full except the last, which has 10 characters.
MessageTemplate Filled(const std::string& subject, int blocks, char fill) {
  MessageTemplate tmpl;
  tmpl.slots[0] = subject;
  for (int block = 1; block <= blocks; ++block) {
    tmpl.slots[block] = std::string(block == blocks ? 10 : 255, fill);
  }
  tmpl.blockCount = static_cast<int16_t>(blocks);
  return tmpl;
}

TEST(TemplateStoresTest, LevelWithoutTemplateFallsBackToLevelZero) {
  TemplateStores stores;
  stores.warning = Filled("Warning", 3, 'w');
  stores.levels[0] = Filled("Welcome", 2, '0');
  stores.levels[3] = Filled("Level three", 1, '3');

  // Starts at a value that is no level, so the check shows that ForLevel really wrote the level it
  // used.
  int used = -1;
  const MessageTemplate& notice = stores.ForLevel(2, &used);
  EXPECT_EQ(used, 0);
  // Comparing addresses shows that the stored template itself is returned and not a copy.
  EXPECT_EQ(&notice, &stores.levels[0]);
  EXPECT_EQ(notice.blockCount, 2);
  // The warning is its own template and stays as loaded.
  EXPECT_EQ(stores.warning.slots[0], "Warning");
}

TEST(TemplateStoresTest, LevelWithTemplateIsUsed) {
  TemplateStores stores;
  stores.levels[0] = Filled("Welcome", 2, '0');
  stores.levels[3] = Filled("Level three", 1, '3');
  int used = -1;
  EXPECT_EQ(&stores.ForLevel(3, &used), &stores.levels[3]);
  EXPECT_EQ(used, 3);
}

TEST(TemplateStoresTest, NoTemplateAtAllGivesCountZero) {
  TemplateStores stores;
  int used = -1;
  // With level 0 empty too, the caller still gets a valid reference and has to look at the block
  // count to see that there is nothing to post.
  EXPECT_EQ(stores.ForLevel(5, &used).blockCount, 0);
  EXPECT_EQ(used, 0);
  // Levels outside 1 to 5 get level 0's.
  stores.levels[0] = Filled("Welcome", 1, '0');
  // The stores have a slot for level 0, yet asking for it follows the same path as a level that is
  // too high.
  EXPECT_EQ(&stores.ForLevel(0, &used), &stores.levels[0]);
  EXPECT_EQ(&stores.ForLevel(6, &used), &stores.levels[0]);
}

TEST(TemplateLoadTest, ALongSubjectKeepsWhatTheHeaderNeeds) {
  // Of a subject longer than is kept, trailing blanks go only when nothing
  // but blanks follows them.
  MessageTemplate blanks_inside =
      Load("A" + std::string(3000, ' ') + "B\r\nbody\r\n");
  // 72 is the width of the subject in the message header. The B lies far beyond it, but it makes
  // the blanks part of the subject, so they must be kept.
  EXPECT_EQ(blanks_inside.slots[0].substr(0, 72), "A" + std::string(71, ' '));
  MessageTemplate blanks_after =
      Load("A" + std::string(3000, ' ') + "\r\nbody\r\n");
  // Here only blanks follow the A, so they are dropped as trailing blanks however many there are.
  EXPECT_EQ(blanks_after.slots[0], "A");
  EXPECT_EQ(blanks_after.slots[1].substr(0, 6), "body\r\n");
}

NoticeMarkers SomeMarkers() {
  // 142345 - 142338 = 7 is the number of days the tests expect for [daysleft].
  return MarkersFor(/*expiry=*/142345, /*today=*/142338, "John Smith", 20);
}

TEST(NoticeMarkersTest, EveryMarkerIsReplacedOnceInSubjectAndText) {
  MessageTemplate tmpl = Load(
      "Dues for [name]\r\n[name], level [level]: [expdat] in "
      "[daysleft] days. [other] [name\r\n");
  MessageTemplate posted = WithMarkers(tmpl, SomeMarkers());
  EXPECT_EQ(posted.slots[0], "Dues for John Smith");
  EXPECT_EQ(Body(posted),
            "John Smith, level 20: " + board::DayNumberToDate(142345) +
                " in 7 days. [other] [name\r\n");
}

TEST(NoticeMarkersTest, AReplacementIsNotScannedAgain) {
  NoticeMarkers m = SomeMarkers();
  // The inserted name looks like a marker itself. It has to stay as text, or a user's name could
  // pull other values into the notice.
  m.name = "[level]";
  EXPECT_EQ(Body(WithMarkers(Load("s\r\n[name]"), m)), "[level]\r\n");
}

TEST(NoticeMarkersTest, WithoutMarkersTheNoticeIsAsLoaded) {
  // The subject has an opening bracket that starts no marker, and the text spans three blocks, so
  // equal slots also show that the blocks are cut at the same places.
  MessageTemplate tmpl = Load("Dues [x\r\n" + std::string(600, 'a'));
  MessageTemplate posted = WithMarkers(tmpl, SomeMarkers());
  EXPECT_EQ(posted.blockCount, tmpl.blockCount);
  EXPECT_EQ(posted.slots, tmpl.slots);
}

TEST(NoticeMarkersTest, AMarkerSplitBetweenBlocksIsReplaced) {
  // The marker begins at place 250 of block 1 and ends in block 2.
  MessageTemplate tmpl = Load("s\r\n" + std::string(249, 'a') + "[name]");
  ASSERT_EQ(tmpl.blockCount, 2);
  EXPECT_EQ(Body(WithMarkers(tmpl, SomeMarkers())),
            std::string(249, 'a') + "John Smith\r\n");
}

TEST(NoticeMarkersTest, BlockLimitsHoldAfterReplacement) {
  // 48 full lines leave room for the tear line; long names push the last
  // whole lines out, never half a line and never the tear line.
  std::string file = "s\r\n";
  // Each line has 245 + 6 + 2 = 253 characters, so the loaded text of 12144 characters and the
  // closing text fit with room to spare.
  for (int i = 0; i < 48; ++i) file += std::string(245, 'a') + "[name]\r\n";
  MessageTemplate tmpl = Load(file);
  ASSERT_EQ(tmpl.lineCount, 48);
  NoticeMarkers m = SomeMarkers();
  m.name = std::string(35, 'N');
  MessageTemplate posted = WithMarkers(tmpl, m);
  const std::string line = std::string(245, 'a') + m.name + "\r\n";
  const size_t fit = (50 * 255 - kClosing.size()) / line.size();
  std::string expected;
  for (size_t i = 0; i < fit; ++i) expected += line;
  EXPECT_EQ(Body(posted), expected);
  EXPECT_EQ(posted.blockCount, 50);
}

TEST(NoticeMarkersTest, PermanentDatesHaveWords) {
  NoticeMarkers m = MarkersFor(board::kDayPermanent, 142338, "A", 1);
  EXPECT_EQ(m.expdat, "no expiration date");
  EXPECT_EQ(m.daysleft, "unlimited");
  // A date already past gives a negative number of days: 142330 - 142338 = -8.
  EXPECT_EQ(MarkersFor(142330, 142338, "A", 1).daysleft, "-8");
}

TEST(TemplateStoresTest, AStageWithoutItsOwnTemplateUsesTheWarning) {
  TemplateStores stores;
  stores.warning = Load("warning");
  // Only stage 7 has a template of its own, so asking for stage 30 has to return the warning.
  stores.stages.push_back({7, Load("seven")});
  EXPECT_EQ(stores.ForStage(7).slots[0], "seven");
  EXPECT_EQ(stores.ForStage(30).slots[0], "warning");
}

}  // namespace
}  // namespace maint
