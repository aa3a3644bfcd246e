#include "maint/board_damage.h"

#include <gtest/gtest.h>

#include "platform/coding.h"
#include "platform/fake_env.h"

namespace maint {
namespace {

// A sound base of two messages of one text block each, in "C:\B\".
MessageBaseShape SoundShape() {
  MessageBaseShape shape;
  shape.present.fill(true);
  shape.sizes = {406, 2 * 256, 2 * 187, 2 * 36, 2 * 3};
  shape.info.assign(406, '\0');
  platform::EncodeFixed16(shape.info.data() + 2, 2);
  platform::EncodeFixed16(shape.info.data() + 4, 2);
  platform::EncodeFixed16(shape.info.data() + 6, 2);
  shape.lastHeader.assign(187, '\0');
  platform::EncodeFixed16(shape.lastHeader.data() + 0, 2);
  platform::EncodeFixed16(shape.lastHeader.data() + 8, 1);
  platform::EncodeFixed16(shape.lastHeader.data() + 10, 1);
  return shape;
}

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
         platform::EncodeFixed16(s->info.data() + 2, 32768);
       },
       "C:\\B\\MSGINFO.BBS: the highest message number is 32768, above "
       "32767"},
      {[](MessageBaseShape* s) {
         platform::EncodeFixed16(s->info.data() + 4, 65535);
       },
       "C:\\B\\MSGINFO.BBS: the number of messages is 65535, above 32767"},
      {[](MessageBaseShape* s) {
         for (int board : {3, 4, 5, 6, 7, 8, 9}) {
           platform::EncodeFixed16(s->info.data() + 6 + 2 * (board - 1),
                                   40000);
         }
       },
       "C:\\B\\MSGINFO.BBS: the message counts of boards 3, 4, 5, 6, 7 and 2 "
       "more are above 32767"},
      {[](MessageBaseShape* s) { s->sizes[kMsgTxt] = 256; },
       "C:\\B\\MSGTXT.BBS: holds 1 text block, but the last header (message "
       "2) uses blocks 1 to 1: a new notice would be written over its text"},
  };
  for (const Case& c : cases) {
    MessageBaseShape shape = SoundShape();
    c.spoil(&shape);
    EXPECT_EQ(Messages(CheckMessageBaseShape("C:\\B\\", shape)),
              std::vector<std::string>{c.message});
  }
  // Limits that are reached are no damage: the post refuses them itself.
  MessageBaseShape full = SoundShape();
  platform::EncodeFixed16(full.info.data() + 2, 32767);
  EXPECT_TRUE(CheckMessageBaseShape("C:\\B\\", full).empty());
}

TEST(InspectMessageBase, ReadsTheShapeAndNamesMissingFiles) {
  platform::FakeEnv env;
  MessageBaseShape sound = SoundShape();
  const char* names[] = {"MSGINFO.BBS", "MSGTXT.BBS", "MSGHDR.BBS",
                         "MSGTOIDX.BBS", "MSGIDX.BBS"};
  for (int f = 0; f < kMessageBaseFiles; ++f) {
    env.SetFile(std::string("C:\\B\\") + names[f],
                std::string(sound.sizes[f], '\0'));
  }
  env.SetFile("C:\\B\\MSGINFO.BBS", sound.info);
  env.SetFile("C:\\B\\MSGHDR.BBS", std::string(187, '\0') + sound.lastHeader);
  Findings findings;
  MessageBaseShape shape;
  ASSERT_TRUE(InspectMessageBase(&env, "C:\\B\\", &findings, &shape).ok());
  EXPECT_TRUE(findings.empty());
  EXPECT_EQ(shape.lastHeader, sound.lastHeader);
  EXPECT_EQ(shape.sizes, sound.sizes);

  env.RemoveFile("C:\\B\\MSGIDX.BBS");
  findings.clear();
  ASSERT_TRUE(InspectMessageBase(&env, "C:\\B\\", &findings).ok());
  ASSERT_EQ(findings.size(), 1u);
  EXPECT_EQ(findings[0].kind, Finding::Kind::kMissing);
  EXPECT_EQ(findings[0].Message(), "C:\\B\\MSGIDX.BBS: not found");
}

UserRecord WithSlot(const std::string& name, int32_t slot) {
  UserRecord record;
  std::string bytes = record.bytes();
  bytes[0] = static_cast<char>(name.size());
  bytes.replace(1, name.size(), name);
  record = UserRecord(bytes);
  record.set_dateSlot(slot);
  return record;
}

TEST(DateSlotChecks, SlotsBeyondTheFilesAreFindings) {
  platform::FileFacts dates, alias;
  dates.exists = dates.regular = alias.exists = alias.regular = true;
  dates.size = 3 * 4;
  alias.size = 3 * 36;
  DateSlotUse use;
  use.dateRecords = 3;
  use.Add(1, WithSlot("Sysop", 0));
  use.Add(2, WithSlot("Ann Lee", 2));
  use.Add(3, WithSlot("Bo Ek", 3));
  EXPECT_TRUE(CheckDateFile("D.DAT", dates, use).empty());
  EXPECT_TRUE(CheckAliasFile("A.BBS", alias, use).empty());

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
  env.SetFile("KESTRAVA.DAT", "12345678");
  env.SetFile("ALIAS.BBS", std::string(72, ' '));
  EXPECT_TRUE(RefuseDamagedBoard(&env, settings, "USERS.BBS",
                                 {.dateFile = true, .aliasFile = true})
                  .ok());
}

}  // namespace
}  // namespace maint
