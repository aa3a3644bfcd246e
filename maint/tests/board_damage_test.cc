// SPDX-License-Identifier: MIT
#include "maint/records/board_damage.h"

#include <gtest/gtest.h>

#include <functional>
#include <utility>
#include <vector>

#include "platform/coding.h"
#include "platform/fake_env.h"
#include "platform/fault_injection_env.h"

namespace maint {

using board::kMessageBaseFiles;
using board::kMsgIdx;
using board::kMsgInfo;
using board::kMsgToIdx;
using board::kMsgTxt;
using board::UserRecord;

namespace {

// A sound base of two messages of one text block each, in "C:\B\".
MessageBaseShape SoundShape() {
  MessageBaseShape shape;
  shape.present.fill(true);
  // The sizes stand in the order MSGINFO, MSGTXT, MSGHDR, MSGTOIDX, MSGIDX. Apart from the single
  // info record, each file holds two records.
  shape.sizes = {406, 2 * 256, 2 * 187, 2 * 36, 2 * 3};
  shape.info.assign(406, '\0');
  // The info record keeps the highest message number at byte 2, the number of messages at byte 4
  // and, from byte 6, one 16-bit count for each board. Here they are 2, 2 and, for board 1, 2.
  platform::EncodeFixed16(shape.info.data() + 2, 2);
  platform::EncodeFixed16(shape.info.data() + 4, 2);
  platform::EncodeFixed16(shape.info.data() + 6, 2);
  // The last header is message 2, with one text block starting at block 1. Blocks count from 0, so
  // this is the second and last of the two in MSGTXT.
  shape.lastHeader.assign(187, '\0');
  platform::EncodeFixed16(shape.lastHeader.data() + 0, 2);
  platform::EncodeFixed16(shape.lastHeader.data() + 8, 1);
  platform::EncodeFixed16(shape.lastHeader.data() + 10, 1);
  shape.lastHeader[26] = 1;  // board 1
  return shape;
}

// Keeps the order and number of the findings, so comparing with a list of one message also proves
// that nothing else was found.
std::vector<std::string> Messages(const Findings& findings) {
  std::vector<std::string> messages;
  for (const Finding& f : findings) messages.push_back(f.Message());
  return messages;
}

TEST(CheckMessageBaseShape, EachDamageIsOneFinding) {
  EXPECT_TRUE(CheckMessageBaseShape("C:\\B\\", SoundShape()).empty());
  struct Case {
    std::function<void(MessageBaseShape*)> spoil;
    std::string message;
  } cases[] = {
      {[](MessageBaseShape* s) { s->sizes[kMsgIdx] += 1; },
       "C:\\B\\MSGIDX.BBS: ends in a partial record: its 7 bytes are not a "
       "whole number of 3-byte records"},
      {[](MessageBaseShape* s) { s->sizes[kMsgInfo] = 405; },
       "C:\\B\\MSGINFO.BBS: is 405 bytes long, shorter than its one 406-byte "
       "record"},
      {[](MessageBaseShape* s) { s->sizes[kMsgToIdx] = 36; },
       "C:\\B\\MSGTOIDX.BBS: holds 1 record, but MSGHDR.BBS holds 2 headers: "
       "the files of the message base disagree"},
      {[](MessageBaseShape* s) {
         // One more than a signed 16-bit number can hold. The message shows 32768, so the field is
         // read as unsigned.
         platform::EncodeFixed16(s->info.data() + 2, 32768);
       },
       "C:\\B\\MSGINFO.BBS: the highest message number is 32768, above "
       "32767"},
      {[](MessageBaseShape* s) {
         platform::EncodeFixed16(s->info.data() + 4, 65535);
       },
       "C:\\B\\MSGINFO.BBS: the number of messages is 65535, above 32767"},
      {[](MessageBaseShape* s) {
         // Seven boards exceed the limit; the message names the first five and counts the other 2.
         for (int board : {3, 4, 5, 6, 7, 8, 9}) {
           platform::EncodeFixed16(s->info.data() + 6 + 2 * (board - 1), 40000);
         }
       },
       "C:\\B\\MSGINFO.BBS: the message counts of boards 3, 4, 5, 6, 7 and 2 "
       "more are above 32767"},
      {[](MessageBaseShape* s) { s->sizes[kMsgTxt] = 256; },
       "C:\\B\\MSGTXT.BBS: holds 1 text block, but the last header (message "
       "2) uses blocks 1 to 1: a new notice would be written over its text"},
  };
  for (const Case& c : cases) {
    // Each case spoils a fresh sound shape, so the faults cannot add up.
    MessageBaseShape shape = SoundShape();
    c.spoil(&shape);
    EXPECT_EQ(Messages(CheckMessageBaseShape("C:\\B\\", shape)),
              std::vector<std::string>{c.message});
  }
  // Limits that are reached are no damage: the post refuses them itself.
  MessageBaseShape full = SoundShape();
  // The last header is still message 2, so this also shows that a highest number above the last
  // header's is accepted.
  platform::EncodeFixed16(full.info.data() + 2, 32767);
  EXPECT_TRUE(CheckMessageBaseShape("C:\\B\\", full).empty());
}

TEST(InspectMessageBase, ReadsTheShapeAndNamesMissingFiles) {
  platform::FakeEnv env;
  MessageBaseShape sound = SoundShape();
  const char* names[] = {"MSGINFO.BBS", "MSGTXT.BBS", "MSGHDR.BBS",
                         "MSGTOIDX.BBS", "MSGIDX.BBS"};
  // Gives each file its right length in zeros. The info record, headers and number index are then
  // overwritten, because their contents have to agree with one another.
  for (int f = 0; f < kMessageBaseFiles; ++f) {
    env.SetFile(std::string("C:\\B\\") + names[f],
                std::string(sound.sizes[f], '\0'));
  }
  env.SetFile("C:\\B\\MSGINFO.BBS", sound.info);
  // Message 1 on board 1 has one block. Its first block stays 0, so it lies just before the block
  // of message 2.
  std::string first(187, '\0');
  platform::EncodeFixed16(first.data() + 0, 1);
  platform::EncodeFixed16(first.data() + 10, 1);
  first[26] = 1;
  env.SetFile("C:\\B\\MSGHDR.BBS", first + sound.lastHeader);
  // Two records of three bytes: the message number, low byte first, then the board. The explicit
  // size is needed because the text contains zero bytes.
  env.SetFile("C:\\B\\MSGIDX.BBS", std::string("\1\0\1\2\0\1", 6));
  Findings findings;
  MessageBaseShape shape;
  ASSERT_TRUE(InspectMessageBase(&env, "C:\\B\\", &findings, &shape).ok());
  EXPECT_TRUE(findings.empty());
  // The shape must carry the second header of the file, not the first.
  EXPECT_EQ(shape.lastHeader, sound.lastHeader);
  EXPECT_EQ(shape.sizes, sound.sizes);

  ASSERT_TRUE(env.RemoveFile("C:\\B\\MSGIDX.BBS").ok());
  findings.clear();
  // The shape argument may be left out. A missing file is told as a finding while the status stays
  // ok, and the four files that remain add no finding of their own.
  ASSERT_TRUE(InspectMessageBase(&env, "C:\\B\\", &findings).ok());
  ASSERT_EQ(findings.size(), 1u);
  EXPECT_EQ(findings[0].kind, Finding::Kind::kMissing);
  EXPECT_EQ(findings[0].Message(), "C:\\B\\MSGIDX.BBS: not found");
}

// A message base in "C:\B\" whose headers, number index and totals
// are given field by field.
struct Header {
  uint16_t number;
  uint16_t firstBlock;
  // Signed, so that a case can give a negative count.
  int16_t blockCount;
  uint8_t attributes;  // 1: deleted
  uint8_t board;
};
// Headers, index and totals are separate fields that nothing here keeps in step. A case can
// therefore change one of them and leave the others as witnesses against it.
struct Base {
  std::vector<Header> headers;
  std::vector<uint16_t> index;  // the number index's numbers, board 1
  uint16_t highest = 0, total = 0;
  std::vector<std::pair<int, uint16_t>> boardCounts;
  uint64_t textBlocks = 0;
};

// Four messages on boards 1 and 2, the third deleted as the other Hudson
// writers delete: its attribute bit set, -1 in the number index, the
// totals counted down.
Base SoundBase() {
  Base b;
  // The blocks follow without a gap: 0 to 1, 2, 3, and 4 to 6, seven in all, with the deleted
  // message's block still counted. Attribute 0x49 is 0x48 with the deleted bit added. Number 4 is
  // skipped, which is no fault.
  b.headers = {{1, 0, 2, 0x48, 1},
               {2, 2, 1, 0x48, 2},
               {3, 3, 1, 0x49, 1},
               {5, 4, 3, 0x48, 1}};
  b.index = {1, 2, 0xFFFF, 5};
  b.highest = 5;
  // Three of the four headers are live: messages 1 and 5 on board 1, and message 2 on board 2.
  b.total = 3;
  b.boardCounts = {{1, 2}, {2, 1}};
  b.textBlocks = 7;
  return b;
}

// Writes the five files from the fields as given, without checking them. The size of MSGTOIDX
// follows the number of headers, so these cases cannot make those two disagree.
void Lay(const Base& b, platform::FakeEnv* env) {
  std::string info(406, '\0');
  platform::EncodeFixed16(info.data() + 2, b.highest);
  platform::EncodeFixed16(info.data() + 4, b.total);
  for (const auto& [board, count] : b.boardCounts) {
    platform::EncodeFixed16(info.data() + 6 + 2 * (board - 1), count);
  }
  std::string headers, index;
  for (const Header& h : b.headers) {
    std::string header(187, '\0');
    platform::EncodeFixed16(header.data() + 0, h.number);
    // These offsets must match the ones the inspection reads: number at 0, first block at 8, block
    // count at 10, attributes at 24 and board at 26.
    platform::EncodeFixed16(header.data() + 8, h.firstBlock);
    // The cast keeps the two bytes of a negative count: -2 is stored as 65534 and is read back as
    // -2.
    platform::EncodeFixed16(header.data() + 10,
                            static_cast<uint16_t>(h.blockCount));
    header[24] = static_cast<char>(h.attributes);
    header[26] = static_cast<char>(h.board);
    headers += header;
  }
  for (uint16_t number : b.index) {
    // The third byte stays 1, for board 1, even where the header is on board 2. The sound base
    // gives no finding all the same.
    std::string record(3, '\1');
    platform::EncodeFixed16(record.data(), number);
    index += record;
  }
  env->SetFile("C:\\B\\MSGINFO.BBS", info);
  env->SetFile("C:\\B\\MSGTXT.BBS", std::string(b.textBlocks * 256, ' '));
  env->SetFile("C:\\B\\MSGHDR.BBS", headers);
  env->SetFile("C:\\B\\MSGTOIDX.BBS", std::string(b.headers.size() * 36, ' '));
  env->SetFile("C:\\B\\MSGIDX.BBS", index);
}

std::vector<std::string> InspectedMessages(const Base& b) {
  platform::FakeEnv env;
  Lay(b, &env);
  Findings findings;
  // Damage does not make the call fail; it shows in the findings alone.
  EXPECT_TRUE(InspectMessageBase(&env, "C:\\B\\", &findings).ok());
  return Messages(findings);
}

TEST(InspectMessageBase, EveryHeaderAgreesWithTheTotalsAndTheIndex) {
  EXPECT_EQ(InspectedMessages(SoundBase()), std::vector<std::string>{});
  // In the text cases, a base of 7 blocks ends with block 6, so a header starting at 7 is past it.
  // With 3 blocks, headers 3 and 4 both lie past the end, and the deleted header 3 counts like a
  // live one.
  struct Case {
    const char* what;
    std::function<void(Base*)> spoil;
    std::string message;
  } cases[] = {
      {"highest below a live header's", [](Base* b) { b->highest = 4; },
       "C:\\B\\MSGINFO.BBS: the highest message number is 4, but "
       "MSGHDR.BBS header 4 is message 5: a new notice would take a number "
       "already in use"},
      {"total counting the deleted message", [](Base* b) { b->total = 4; },
       "C:\\B\\MSGINFO.BBS: the number of messages is 4, but MSGHDR.BBS "
       "holds 3 live (not deleted) headers"},
      {"board count one short",
       [](Base* b) {
         // The counts now sum to 2 while the total stays 3, yet the one finding concerns board 1:
         // the total is held against the live headers, not against this sum.
         b->boardCounts = {{1, 1}, {2, 1}};
       },
       "C:\\B\\MSGINFO.BBS: the message count of board 1 is 1, but "
       "MSGHDR.BBS holds 2 live headers on it"},
      {"boards swapped",
       [](Base* b) {
         // The sum is still 3, so the total cannot betray the swap; each board has to be compared
         // with its own headers.
         b->boardCounts = {{1, 1}, {2, 2}};
       },
       "C:\\B\\MSGINFO.BBS: the message counts of boards 1, 2 differ from "
       "the live headers MSGHDR.BBS holds on them (board 1: 1 counted, 2 "
       "live)"},
      {"text of a header inside the base past the end",
       [](Base* b) { b->headers[1].firstBlock = 7; },
       "C:\\B\\MSGTXT.BBS: holds 7 text blocks, but header 2 (message 2) "
       "uses blocks 7 to 7: a new notice would be written over its text"},
      {"two headers past the end", [](Base* b) { b->textBlocks = 3; },
       "C:\\B\\MSGTXT.BBS: holds 3 text blocks, but header 3 (message 3) "
       "uses blocks 3 to 3, and 1 more header uses blocks past its end: a "
       "new notice would be written over its text"},
      {"negative block count", [](Base* b) { b->headers[0].blockCount = -2; },
       "C:\\B\\MSGHDR.BBS: header 1 (message 1) has a block count of -2"},
      {"two live headers of one number",
       [](Base* b) {
         // The index follows the new number, and the highest stays above each live header's, so
         // the shared number is the one fault left.
         b->headers[3].number = 2;
         b->index[3] = 2;
         b->highest = 3;
       },
       "C:\\B\\MSGHDR.BBS: headers 2 and 4 are both message 2"},
      {"number index not its header's", [](Base* b) { b->index[1] = 7; },
       "C:\\B\\MSGIDX.BBS: record 2 holds message number 7, but MSGHDR.BBS "
       "header 2 is message 2"},
      {"a live message hidden from the number index",
       [](Base* b) { b->index[0] = 0xFFFF; },
       "C:\\B\\MSGIDX.BBS: record 1 holds message number -1, but MSGHDR.BBS "
       "header 1 is message 1"},
  };
  for (const Case& c : cases) {
    Base b = SoundBase();
    c.spoil(&b);
    EXPECT_EQ(InspectedMessages(b), std::vector<std::string>{c.message})
        << c.what;
  }

  // What the other writers leave is sound: a deleted message's number
  // kept in the index, a deleted header numbered above the highest, a
  // number shared with a deleted header, an empty message.
  Base b = SoundBase();
  // The index may hold either the deleted message's own number, 3, or -1.
  b.index[2] = 3;
  EXPECT_EQ(InspectedMessages(b), std::vector<std::string>{});
  b.index[2] = 0xFFFF;
  // Above the highest number, 5, but the header is deleted, so it does not count.
  b.headers[2].number = 9;
  EXPECT_EQ(InspectedMessages(b), std::vector<std::string>{});
  // Header 4, a live one, is message 5 too; two headers clash when both are live.
  b.headers[2].number = 5;
  // With no blocks, its first block of 0 lays no claim to the text of message 1. The index, the
  // highest number, the total and the count of board 2 must all grow with it, or the base would no
  // longer be sound.
  b.headers.push_back({6, 0, 0, 0x48, 2});
  b.index.push_back(6);
  b.highest = 6;
  b.total = 4;
  b.boardCounts = {{1, 2}, {2, 2}};
  EXPECT_EQ(InspectedMessages(b), std::vector<std::string>{});
}

UserRecord WithSlot(const std::string& name, int32_t slot) {
  UserRecord record;
  std::string bytes = record.bytes();
  bytes[0] = static_cast<char>(name.size());
  // The name follows its length byte. As many bytes go out as come in, so the record keeps its
  // size.
  bytes.replace(1, name.size(), name);
  record = UserRecord(bytes);
  record.set_dateSlot(slot);
  return record;
}

// A header file cut short by another program between the look at its
// length and the read of its headers: the missing headers are a short read,
// never headers that are not there.
TEST(InspectMessageBase, AHeaderFileCutShortMeanwhileIsAShortRead) {
  // Both cuts fall between records, so the shorter file does not look torn by its length; the loss
  // shows when the missing records are read.
  const struct {
    const char* name;
    size_t kept;  // two of the four records
  } cuts[] = {{"MSGHDR.BBS", 2 * 187}, {"MSGIDX.BBS", 2 * 3}};
  for (const auto& c : cuts) {
    const std::string name = c.name;
    const size_t kept = c.kept;
    platform::FakeEnv fake;
    Lay(SoundBase(), &fake);
    platform::FaultInjectionEnv env(&fake);
    const std::string path = "C:\\B\\" + name;
    bool cut = false;
    env.observer = [&](const std::string& at, const char* op) {
      // Cuts the file at its first open, once.
      if (!cut && at == path && std::string(op) == "open") {
        fake.SetFile(path, fake.File(path).substr(0, kept));
        cut = true;
      }
    };
    Findings findings;
    const platform::Status s = InspectMessageBase(&env, "C:\\B\\", &findings);
    // Makes sure that the file was really opened and cut; otherwise the case would prove nothing.
    EXPECT_TRUE(cut) << name;
    EXPECT_EQ(s.message(), "short read from " + path) << name;
  }
}

TEST(DateSlotChecks, SlotsBeyondTheFilesAreFindings) {
  // Twelve bytes are three dates and 108 bytes are three aliases, so both files cover slots 1 to
  // 3.
  platform::FileFacts dates, alias;
  dates.exists = dates.regular = alias.exists = alias.regular = true;
  dates.size = 3 * 4;
  alias.size = 3 * 36;
  DateSlotUse use;
  use.dateRecords = 3;
  use.Add(1, WithSlot("Sysop", 0));
  use.Add(2, WithSlot("Ann Lee", 2));
  // Slots count from 1, so slot 3 is the last one the files hold and is still in order; slot 0
  // needs no record.
  use.Add(3, WithSlot("Bo Ek", 3));
  EXPECT_TRUE(CheckDateFile("D.DAT", dates, use).empty());
  EXPECT_TRUE(CheckAliasFile("A.BBS", alias, use).empty());

  // Slots 5 and 4 both lie past the end. The message names the record with slot 5 and counts the
  // other. For the alias file the next new slot is 4, one past its three records, and Di Ma
  // already has it.
  use.Add(4, WithSlot("Cy Oz", 5));
  use.Add(5, WithSlot("Di Ma", 4));
  EXPECT_EQ(Messages(CheckDateFile("D.DAT", dates, use)),
            std::vector<std::string>{
                "D.DAT: holds the dates of slots 1 to 3, but USERS.BBS record "
                "4 (Cy Oz) has dateSlot 5, and 1 more record points past its "
                "end: a date that is not there is never read as 0"});
  EXPECT_EQ(Messages(CheckAliasFile("A.BBS", alias, use)),
            std::vector<std::string>{
                "A.BBS: holds 3 records, but USERS.BBS record 4 (Cy Oz) has "
                "dateSlot 5: the next new slot, 4, would be someone's "
                "already"});
  // Thirteen bytes hold three whole dates and one byte over. No slot is in use here, so the
  // finding comes from the length alone.
  dates.size = 3 * 4 + 1;
  DateSlotUse none;
  none.dateRecords = 3;
  EXPECT_EQ(Messages(CheckDateFile("D.DAT", dates, none))[0],
            "D.DAT: ends in a torn record: its 13 bytes are not a whole "
            "number of 4-byte dates");
}

TEST(RefuseDamagedBoard, NamesTheFirstProblemAndCountsTheRest) {
  platform::FakeEnv env;
  Settings settings;
  settings.extDateFile = "KESTRAVA.DAT";
  // Slot 2 lies past both files, which hold one date and one alias. The date file's problem is the
  // one told in full, and the alias file's becomes the 1 more.
  env.SetFile("USERS.BBS", WithSlot("Ann Lee", 2).bytes());
  env.SetFile("KESTRAVA.DAT", "1234");
  env.SetFile("ALIAS.BBS", std::string(36, ' '));
  platform::Status s = RefuseDamagedBoard(
      &env, settings, "USERS.BBS", {.dateFile = true, .aliasFile = true});
  EXPECT_EQ(s.code(), platform::Status::Code::kBoardStopped);
  EXPECT_EQ(s.message(),
            "KESTRAVA.DAT: holds the dates of slots 1 to 1, but USERS.BBS "
            "record 1 (Ann Lee) has dateSlot 2: a date that is not there is "
            "never read as 0 (and 1 more problem: kestrava --check lists "
            "them); nothing written");
  // Two dates and two aliases now cover slot 2. Both files have to grow, since either problem
  // alone would still refuse the board.
  env.SetFile("KESTRAVA.DAT", "12345678");
  env.SetFile("ALIAS.BBS", std::string(72, ' '));
  EXPECT_TRUE(RefuseDamagedBoard(&env, settings, "USERS.BBS",
                                 {.dateFile = true, .aliasFile = true})
                  .ok());
}

}  // namespace
}  // namespace maint
