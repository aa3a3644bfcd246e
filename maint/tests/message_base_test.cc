// SPDX-License-Identifier: MIT
#include "maint/messages/message_base.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/fake_env.h"
#include "platform/fault_injection_env.h"
#include "platform/first_failure.h"
#include "platform/journal.h"

namespace maint {
namespace {

using platform::Status;

// Ends in a separator because paths are built by plain concatenation, kDir + name. Some expected
// messages spell the same directory out, so a change here has to be made in them too.
const std::string kDir = "C:\\QBBS\\";
// Take walks this list, and FailedPostLeavesTheBaseAsItWas expects an injected failure in the
// write and the sync of each name on it. The journal is not listed, so snapshots compare the base
// alone.
const std::vector<std::string> kBaseFiles = {
    "MSGINFO.BBS", "MSGTXT.BBS", "MSGHDR.BBS", "MSGTOIDX.BBS", "MSGIDX.BBS"};

// Reads the host's fields straight from the bytes, independently of the
// writer's own helpers.
int Unsigned16(const std::string& r, size_t offset) {
  // char may be signed, so each byte is made unsigned before it is widened; otherwise a byte of
  // 0x80 or more would set the upper bits of the result. The low byte comes first: 2C 01 gives
  // 0x2C + 0x100 = 300.
  return static_cast<unsigned char>(r[offset]) |
         static_cast<unsigned char>(r[offset + 1]) << 8;
}
// Reads the word as two's complement: 0x7FFF stays 32767, while 0xFFFF becomes 65535 - 65536 = -1.
int Signed16(const std::string& r, size_t offset) {
  int value = Unsigned16(r, offset);
  return value >= 0x8000 ? value - 0x10000 : value;
}
int Byte(const std::string& r, size_t offset) {
  return static_cast<unsigned char>(r[offset]);
}

// DecodeHeader fills this by position, so the order of the members is part of the decoding: moving
// one without its initializer puts values under the wrong names. The string members keep their
// length byte and padding, so comparing them checks those as well.
struct DecodedHeader {
  int number, reply_to, next_reply, times_read, first_block, block_count;
  int dest_net, dest_node, orig_net, orig_node, dest_zone, orig_zone, cost;
  int attributes, net_attributes, board;
  std::string time, date, recipient_field, sender_field, subject_field;
};

DecodedHeader DecodeHeader(const std::string& r) {
  // Some tests pass the whole header file instead of one record. That fits this size only where
  // the base had no headers before the post.
  EXPECT_EQ(r.size(), 187u);
  // The fields follow each other without a gap from byte 0 up to 114 + 73 = 187. first_block is
  // read unsigned because block numbers reach 65535, which Signed16 would turn into -1.
  return DecodedHeader{Signed16(r, 0),   Signed16(r, 2),   Signed16(r, 4),
                       Signed16(r, 6),   Unsigned16(r, 8), Signed16(r, 10),
                       Signed16(r, 12),  Signed16(r, 14),  Signed16(r, 16),
                       Signed16(r, 18),  Byte(r, 20),      Byte(r, 21),
                       Signed16(r, 22),  Byte(r, 24),      Byte(r, 25),
                       Byte(r, 26),      r.substr(27, 6),  r.substr(33, 9),
                       r.substr(42, 36), r.substr(78, 36), r.substr(114, 73)};
}

// A length byte and the text, padded with blanks to `places`.
std::string Field(int length, const std::string& text, size_t places) {
  // The result is places + 1 bytes long. The text must not exceed `places`, since the unsigned
  // subtraction would wrap to a huge padding. Field(5, "end\r\n", 255) is the byte 5, five
  // characters and 250 blanks, 256 bytes in all.
  return std::string(1, static_cast<char>(length)) + text +
         std::string(places - text.size(), ' ');
}

// Records are numbered from 1 here, so number 5 of a file with 187-byte records starts at 4 * 187
// = 748.
std::string Record(const std::string& file, size_t size, int number) {
  return file.substr((number - 1) * size, size);
}

// A name field as the user record holds it: length 10, the name, and bytes
// behind it that are not blanks, to show they are copied as they are.
std::string RecipientField() {
  // 1 + 10 + 25 = 36 bytes, the width of the recipient field in the header and of a record in the
  // name index.
  return std::string(1, '\x0a') + "John Smith" + std::string(25, 'q');
}

using Snapshot = std::map<std::string, std::optional<std::string>>;

// googletest builds a new fixture for each test, so a test may change tmpl_ and base_ without
// affecting the others. Tests that compare two bases use local FakeEnvs and give both env_.now,
// because the time and date go into the header.
class MessageBaseTest : public testing::Test {
 protected:
  // Slot 0 is the subject and each slot after it fills one text block, so blockCount 3 uses slots
  // 1 to 3. The 42 seconds must not show up anywhere: the header's time ends at the minutes.
  MessageBaseTest() {
    base_.bbsDirectory = kDir;
    base_.sysopName = "Sysop Sam";
    env_.now = {1991, 3, 3, 9, 5, 42};
    tmpl_.slots[0] = "Your membership";
    // 255 characters fill a block to the last byte, leaving no blanks. One character more is
    // refused, see RefusesBadArguments.
    tmpl_.slots[1] = std::string(255, 'a');
    tmpl_.slots[2] = std::string(255, 'b');
    tmpl_.slots[3] = "end\r\n";
    tmpl_.blockCount = 3;
  }

  // A base whose every byte is recognisable, so any stray change shows,
  // and whose files agree: board counts below 32768, and a last header
  // whose text blocks lie in the text file.
  void MakeBase(platform::FakeEnv* env, int highest, int text_blocks,
                int headers) {
    // The word at 2 is the highest message number, the one at 4 the message count, and from 6 on
    // there is one count per board. Board n sits at 6 + 2 * (n - 1), so board 1 starts with 12
    // messages and board 7 is at 18.
    std::string info(406, '\0');
    for (size_t i = 8; i < info.size(); ++i) {
      // Odd offsets hold the high byte of a word, and clearing their top bit keeps the word at
      // 32767 or below. Offset 201, for example, gets 201 & 0x7f = 73.
      info[i] = static_cast<char>(i % 2 == 0 ? i : i & 0x7f);
    }
    SetWord(&info, 0, 3);
    SetWord(&info, 2, highest);
    SetWord(&info, 4, 30);
    SetWord(&info, 6, 12);
    env->SetFile(kDir + "MSGINFO.BBS", info);
    env->SetFile(kDir + "MSGTXT.BBS", Pattern(text_blocks * 256, 't'));
    std::string header_bytes = Pattern(headers * 187, 'h');
    // With no headers the offset below would be -187, which becomes a huge size_t and makes substr
    // throw.
    if (headers > 0) {
      std::string last = header_bytes.substr((headers - 1) * 187);
      // The pattern alone would give the last header arbitrary block numbers. With 10 text blocks
      // it gets first block 9 and count 1, so its text ends exactly where the file does; with no
      // text it gets 0 and 0.
      SetWord(&last, 8, text_blocks > 0 ? text_blocks - 1 : 0);
      SetWord(&last, 10, text_blocks > 0 ? 1 : 0);
      header_bytes.replace((headers - 1) * 187, 187, last);
    }
    env->SetFile(kDir + "MSGHDR.BBS", header_bytes);
    // Both indexes get one record per header. A different number in any of the three files makes
    // the writer refuse the base.
    env->SetFile(kDir + "MSGTOIDX.BBS", Pattern(headers * 36, 'n'));
    env->SetFile(kDir + "MSGIDX.BBS", Pattern(headers * 3, 'i'));
  }
  void MakeBase(int highest, int text_blocks, int headers) {
    MakeBase(&env_, highest, text_blocks, headers);
  }

  // Stores the low 16 bits, low byte first, and does not limit the value to the signed range. That
  // lets tests plant totals the writer must refuse: 40000 is 0x9C40 and is stored as 40 9C.
  static void SetWord(std::string* record, size_t offset, int value) {
    (*record)[offset] = static_cast<char>(value & 0xff);
    (*record)[offset + 1] = static_cast<char>((value >> 8) & 0xff);
  }
  static std::string Pattern(size_t size, char seed) {
    std::string bytes(size, '\0');
    for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>(seed + i);
    return bytes;
  }

  std::string& File(const std::string& name) { return Contents(&env_, name); }
  // Hands out the fake's own string, not a copy, so tests can plant, cut or append bytes in place.
  // Such edits bypass the journal and stand for what is already on the disk.
  static std::string& Contents(platform::FakeEnv* env,
                               const std::string& name) {
    return const_cast<std::string&>(env->File(kDir + name));
  }

  // A missing file is stored as nullopt, which differs from an empty string, so comparing
  // snapshots also notices a file that was created or removed. The contents are copied, so a later
  // post does not change an earlier snapshot.
  static Snapshot Take(platform::FakeEnv* env) {
    Snapshot snapshot;
    for (const std::string& name : kBaseFiles) {
      if (env->HasFile(kDir + name)) {
        snapshot[name] = env->File(kDir + name);
      } else {
        snapshot[name] = std::nullopt;
      }
    }
    return snapshot;
  }

  // One post as a change of its own.
  Status Post(platform::Env* env, const std::string& recipient,
              const MessageTemplate& tmpl) {
    // Commit is reached only after a successful post, because the commit is what brings the change
    // into the base files. Close runs in either case, and its status is passed on together with
    // the earlier one.
    platform::Journal journal(env, kDir + "KESTRAVA.JNL");
    Status s = PostMessage(env, &journal, base_, recipient, tmpl);
    if (s.ok()) s = journal.Commit();
    return platform::FirstFailure({s, journal.Close()});
  }
  Status Post(platform::Env* env) { return Post(env, RecipientField(), tmpl_); }
  Status Post() { return Post(&env_); }

  platform::FakeEnv env_;
  MessageBaseSettings base_;
  MessageTemplate tmpl_;
};

TEST_F(MessageBaseTest, AppendsOneMessageToAllFiveFiles) {
  MakeBase(41, 10, 4);
  Snapshot before = Take(&env_);
  Status status = Post();
  ASSERT_TRUE(status.ok()) << status.message();

  // Totals: highest 41 -> 42, both counts up by one, all else kept.
  const std::string& info = File("MSGINFO.BBS");
  ASSERT_EQ(info.size(), 406u);
  EXPECT_EQ(Signed16(info, 0), 3);
  EXPECT_EQ(Signed16(info, 2), 42);
  EXPECT_EQ(Signed16(info, 4), 31);
  EXPECT_EQ(Signed16(info, 6), 13);
  // From byte 8 on lie the counts of boards 2 and up, which a post to board 1 must leave alone.
  EXPECT_EQ(info.substr(8), before["MSGINFO.BBS"]->substr(8));

  // Text: records 11 to 13, behind the ten old ones.
  const std::string& text = File("MSGTXT.BBS");
  ASSERT_EQ(text.size(), 13u * 256);
  EXPECT_EQ(text.substr(0, 2560), *before["MSGTXT.BBS"]);
  EXPECT_EQ(Record(text, 256, 11), Field(255, std::string(255, 'a'), 255));
  EXPECT_EQ(Record(text, 256, 12), Field(255, std::string(255, 'b'), 255));
  EXPECT_EQ(Record(text, 256, 13), Field(5, "end\r\n", 255));

  // Header: record 5.
  const std::string& headers = File("MSGHDR.BBS");
  ASSERT_EQ(headers.size(), 5u * 187);
  EXPECT_EQ(headers.substr(0, 4 * 187), *before["MSGHDR.BBS"]);
  const std::string header = Record(headers, 187, 5);
  DecodedHeader h = DecodeHeader(header);
  EXPECT_EQ(h.number, 42);
  EXPECT_EQ(h.reply_to, 0);
  EXPECT_EQ(h.next_reply, 0);
  EXPECT_EQ(h.times_read, 0);
  // The header counts blocks from 0 while Record counts from 1, so block 10 here is text record 11
  // above. The ten old blocks are 0 to 9.
  EXPECT_EQ(h.first_block, 10);
  EXPECT_EQ(h.block_count, 3);
  EXPECT_EQ(h.dest_net, 1);
  EXPECT_EQ(h.dest_node, 1);
  EXPECT_EQ(h.orig_net, 1);
  EXPECT_EQ(h.orig_node, 1);
  EXPECT_EQ(h.dest_zone, 1);
  EXPECT_EQ(h.orig_zone, 1);
  EXPECT_EQ(h.cost, 0);
  EXPECT_EQ(h.attributes, 0x48);
  EXPECT_EQ(h.net_attributes, 0);
  EXPECT_EQ(h.board, 1);
  // The length byte is a literal of its own because a \x escape takes in every hex digit that
  // follows: "\x0509:05" would be read as the single escape \x0509. The same goes for the date
  // below.
  EXPECT_EQ(h.time,
            "\x05"
            "09:05");
  EXPECT_EQ(h.date,
            "\x08"
            "03-03-91");
  EXPECT_EQ(h.recipient_field, RecipientField());
  EXPECT_EQ(h.sender_field, Field(9, "Sysop Sam", 35));
  EXPECT_EQ(h.subject_field, Field(15, "Your membership", 72));

  // Indexes: record 5 each, parallel to the header.
  const std::string& to_index = File("MSGTOIDX.BBS");
  ASSERT_EQ(to_index.size(), 5u * 36);
  EXPECT_EQ(to_index.substr(0, 4 * 36), *before["MSGTOIDX.BBS"]);
  // The name index repeats the header's recipient field, bytes 42 to 77, including the filler
  // behind the name.
  EXPECT_EQ(Record(to_index, 36, 5), header.substr(42, 36));
  const std::string& index = File("MSGIDX.BBS");
  ASSERT_EQ(index.size(), 5u * 3);
  EXPECT_EQ(index.substr(0, 12), *before["MSGIDX.BBS"]);
  // Record 5 starts at 4 * 3 = 12: two bytes of message number, then one byte of board number.
  EXPECT_EQ(Signed16(index, 12), 42);
  EXPECT_EQ(Byte(index, 14), 1);
}

TEST_F(MessageBaseTest, FirstBlockWordIsLowByteThenHighByte) {
  // With 300 old blocks the new message starts at block 300 = 0x012C, so the low byte is 0x2C = 44
  // and the high byte 1. A number below 256 would leave the high byte 0 and show less.
  MakeBase(41, 300, 4);
  ASSERT_TRUE(Post().ok());
  const std::string header = Record(File("MSGHDR.BBS"), 187, 5);
  EXPECT_EQ(Byte(header, 8), 44);
  EXPECT_EQ(Byte(header, 9), 1);
}

TEST_F(MessageBaseTest, EmptyBaseGetsMessageOne) {
  MakeBase(0, 0, 0);
  // MakeBase puts nonzero counts and pattern bytes into the totals even when it is asked for an
  // empty base. Clearing them gives a base in which nothing was ever posted.
  File("MSGINFO.BBS").assign(406, '\0');
  tmpl_.blockCount = 1;
  tmpl_.slots[1] = "hi";
  ASSERT_TRUE(Post().ok());
  // The file held no headers before, so its whole content is the one new record.
  DecodedHeader h = DecodeHeader(File("MSGHDR.BBS"));
  EXPECT_EQ(h.number, 1);
  EXPECT_EQ(h.first_block, 0);
  EXPECT_EQ(h.block_count, 1);
  EXPECT_EQ(File("MSGTXT.BBS"), Field(2, "hi", 255));
  // The length 3 is passed explicitly because the zero high byte of the number would otherwise end
  // the string after its first character.
  EXPECT_EQ(File("MSGIDX.BBS"), std::string("\x01\x00\x01", 3));
}

TEST_F(MessageBaseTest, TimeAndDateAreTwoDigitsEach) {
  // The dates show that the month comes before the day, since 31 and 20 cannot be months, and that
  // the year is taken modulo 100: 2000 gives 00 and 2026 gives 26.
  struct Case {
    platform::LocalTime now;
    const char* time;
    const char* date;
  };
  for (const Case& c :
       std::vector<Case>{{{1991, 3, 3, 9, 5, 0}, "09:05", "03-03-91"},
                         {{1999, 12, 31, 23, 59, 59}, "23:59", "12-31-99"},
                         {{2000, 1, 1, 0, 0, 0}, "00:00", "01-01-00"},
                         {{2026, 11, 20, 12, 30, 0}, "12:30", "11-20-26"}}) {
    SCOPED_TRACE(c.date);
    platform::FakeEnv env;
    env.now = c.now;
    // Starting without headers makes the header file exactly one record long after the post, so it
    // can be decoded whole.
    MakeBase(&env, 41, 0, 0);
    ASSERT_TRUE(Post(&env).ok());
    DecodedHeader h = DecodeHeader(Contents(&env, "MSGHDR.BBS"));
    EXPECT_EQ(h.time, Field(5, c.time, 5));
    EXPECT_EQ(h.date, Field(8, c.date, 8));
  }
}

TEST_F(MessageBaseTest, LongTextsAreCutToTheirFields) {
  // The cases are empty, exactly full (72 and 35), one character too many (73 and 36) and far too
  // long (100). In the cut cases the length byte must be that of the cut text, 72 and not 73, or a
  // reader would run past the field.
  struct Case {
    std::string subject, sysop, subject_field, sender_field;
  };
  std::string letters;
  for (int i = 0; i < 100; ++i) letters += static_cast<char>('A' + i % 26);
  for (const Case& c : std::vector<Case>{
           {"", "", Field(0, "", 72), Field(0, "", 35)},
           {letters.substr(0, 72), letters.substr(0, 35),
            Field(72, letters.substr(0, 72), 72),
            Field(35, letters.substr(0, 35), 35)},
           {letters.substr(0, 73), letters.substr(0, 36),
            Field(72, letters.substr(0, 72), 72),
            Field(35, letters.substr(0, 35), 35)},
           {letters, letters, Field(72, letters.substr(0, 72), 72),
            Field(35, letters.substr(0, 35), 35)}}) {
    SCOPED_TRACE(c.subject.size());
    platform::FakeEnv env;
    MakeBase(&env, 41, 0, 0);
    // Both values are set anew in each round, so nothing of the previous case carries over.
    tmpl_.slots[0] = c.subject;
    base_.sysopName = c.sysop;
    ASSERT_TRUE(Post(&env).ok());
    const std::string& headers = Contents(&env, "MSGHDR.BBS");
    ASSERT_EQ(headers.size(), 187u);
    DecodedHeader h = DecodeHeader(headers);
    EXPECT_EQ(h.subject_field, c.subject_field);
    EXPECT_EQ(h.sender_field, c.sender_field);
  }
}

TEST_F(MessageBaseTest, RefusesWithoutWritingAnything) {
  // spoil damages a base that was sound, and message_part is text that must occur somewhere in the
  // refusal, so a case can ask for as much of the wording as matters to it.
  struct Case {
    const char* name;
    std::function<void(platform::FakeEnv*)> spoil;
    const char* message_part;
  };
  // The returned function captures the name by value because it runs long after this call, when a
  // reference to the parameter would be dangling.
  auto remove = [](const std::string& name) {
    return [name](platform::FakeEnv* env) {
      EXPECT_TRUE(env->RemoveFile(kDir + name).ok());
    };
  };
  auto set_info_word = [](size_t offset, int value) {
    return [offset, value](platform::FakeEnv* env) {
      SetWord(&Contents(env, "MSGINFO.BBS"), offset, value);
    };
  };
  // The numbers in the messages follow from the base of 10 text blocks and 4 headers: 10 * 256 + 3
  // = 2563 bytes of text, and 4 + 2 = 6 name index records.
  const std::vector<Case> cases = {
      {"no MSGINFO", remove("MSGINFO.BBS"), "MSGINFO.BBS not found"},
      {"no MSGTXT", remove("MSGTXT.BBS"), "MSGTXT.BBS not found"},
      {"no MSGHDR", remove("MSGHDR.BBS"), "MSGHDR.BBS not found"},
      {"no MSGTOIDX", remove("MSGTOIDX.BBS"), "MSGTOIDX.BBS not found"},
      {"no MSGIDX", remove("MSGIDX.BBS"), "MSGIDX.BBS not found"},
      {"empty MSGINFO",
       [](platform::FakeEnv* env) { Contents(env, "MSGINFO.BBS").clear(); },
       "MSGINFO.BBS"},
      {"short MSGINFO",
       [](platform::FakeEnv* env) { Contents(env, "MSGINFO.BBS").resize(405); },
       "MSGINFO.BBS"},
      {"highest number 32767", set_info_word(2, 32767),
       "highest message number"},
      {"message count 32767", set_info_word(4, 32767), "message count"},
      {"board 1 count 32767", set_info_word(6, 32767), "board 1"},
      // A damaged base is never written into: partial records, files
      // that disagree, totals above 32767, text cut below the last header.
      {"partial text record",
       [](platform::FakeEnv* env) { Contents(env, "MSGTXT.BBS") += "ppp"; },
       "MSGTXT.BBS: ends in a partial record: its 2563 bytes are not a whole "
       "number of 256-byte records"},
      {"partial header",
       [](platform::FakeEnv* env) { Contents(env, "MSGHDR.BBS") += "hh"; },
       "MSGHDR.BBS: ends in a partial record"},
      {"partial name index",
       [](platform::FakeEnv* env) { Contents(env, "MSGTOIDX.BBS") += "n"; },
       "MSGTOIDX.BBS: ends in a partial record"},
      {"partial number index",
       [](platform::FakeEnv* env) { Contents(env, "MSGIDX.BBS") += "i"; },
       "MSGIDX.BBS: ends in a partial record"},
      {"name index longer",
       [](platform::FakeEnv* env) {
         Contents(env, "MSGTOIDX.BBS") += Pattern(2 * 36, 'o');
       },
       "MSGTOIDX.BBS: holds 6 records, but MSGHDR.BBS holds 4 headers: the "
       "files of the message base disagree"},
      {"number index emptied",
       [](platform::FakeEnv* env) { Contents(env, "MSGIDX.BBS").clear(); },
       "MSGIDX.BBS: holds 0 records, but MSGHDR.BBS holds 4 headers"},
      {"highest number 40000", set_info_word(2, 40000),
       "MSGINFO.BBS: the highest message number is 40000, above 32767"},
      {"highest number 0xFFFF", set_info_word(2, 0xFFFF),
       "the highest message number is 65535, above 32767"},
      {"message count 40000", set_info_word(4, 40000),
       "the number of messages is 40000, above 32767"},
      {"board 7 count 40000", set_info_word(6 + 2 * 6, 40000),
       "the message count of board 7 is 40000, above 32767"},
      {"text cut below the last header",
       [](platform::FakeEnv* env) {
         // The last header claims block 9 with a count of 1, which takes 10 blocks; the file now
         // ends after block 8.
         Contents(env, "MSGTXT.BBS").resize(9 * 256);
       },
       "MSGTXT.BBS: holds 9 text blocks, but the last header (message "},
      {"65536 text blocks",  // 65535.5 rounds to 65536
       [](platform::FakeEnv* env) {
         Contents(env, "MSGTXT.BBS").assign(65535 * 256 + 128, 't');
       },
       "MSGTXT.BBS"},
      {"32767 headers",
       [](platform::FakeEnv* env) {
         Contents(env, "MSGHDR.BBS").assign(32767 * 187, 'h');
       },
       "MSGHDR.BBS"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    platform::FakeEnv env;
    MakeBase(&env, 41, 10, 4);
    c.spoil(&env);
    // Taken after the damage, so the comparison below shows that the refused post neither wrote to
    // the spoiled base nor repaired it.
    Snapshot before = Take(&env);
    Status status = Post(&env);
    EXPECT_FALSE(status.ok());
    EXPECT_NE(status.message().find(c.message_part), std::string::npos)
        << status.message();
    EXPECT_TRUE(Take(&env) == before);
  }
}

TEST_F(MessageBaseTest, PostsUpToTheLimits) {
  platform::FakeEnv env;
  // Highest number and header count both start at 32766, so this post takes the last value of
  // each, 32767.
  MakeBase(&env, 32766, 0, 0);
  Contents(&env, "MSGTXT.BBS").assign(65535 * 256, 't');
  // Filled with 'h' = 0x68, the last header reads as first block 26728 and count 26728. They end
  // at block 53456, inside the 65535 blocks of text, so the files still agree.
  Contents(&env, "MSGHDR.BBS").assign(32766 * 187, 'h');
  Contents(&env, "MSGTOIDX.BBS").assign(32766 * 36, 'n');
  Contents(&env, "MSGIDX.BBS").assign(32766 * 3, 'i');
  ASSERT_TRUE(Post(&env).ok());
  const std::string& headers = Contents(&env, "MSGHDR.BBS");
  ASSERT_EQ(headers.size(), 32767u * 187);
  DecodedHeader h = DecodeHeader(Record(headers, 187, 32767));
  EXPECT_EQ(h.number, 32767);
  // The old blocks are 0 to 65534, and the new message starts at the highest number the two-byte
  // field can hold.
  EXPECT_EQ(h.first_block, 65535);
  EXPECT_EQ(Contents(&env, "MSGIDX.BBS").size(), 32767u * 3);
}

TEST_F(MessageBaseTest, FailedPostLeavesTheBaseAsItWas) {
  // A base whose files are not parallel is refused before anything is
  // written (RefusesWithoutWritingAnything).
  std::vector<std::function<void(platform::FakeEnv*)>> bases = {
      [this](platform::FakeEnv* env) { MakeBase(env, 41, 10, 4); }};
  for (size_t b = 0; b < bases.size(); ++b) {
    SCOPED_TRACE("base " + std::to_string(b));
    // A run without failures supplies the two states that the runs below are measured against.
    // They use the same clock, or the new headers would differ in time.
    platform::FakeEnv clean;
    clean.now = env_.now;
    bases[b](&clean);
    Snapshot before = Take(&clean);
    ASSERT_TRUE(Post(&clean).ok());
    Snapshot after = Take(&clean);
    // If the post changed nothing, the check for either state below would prove nothing.
    ASSERT_FALSE(after == before);

    std::vector<std::string> injected;
    // There is no fixed end: k grows until it lies beyond the last operation of the post. Then
    // nothing is injected, the post must succeed, and the loop breaks. Each round starts from a
    // new base.
    for (int k = 1;; ++k) {
      platform::FakeEnv env;
      env.now = env_.now;
      bases[b](&env);
      // The post goes through the wrapper, while Take and the journal checks read env directly and
      // so cannot meet the injected failure.
      platform::FaultInjectionEnv faulty(&env);
      faulty.FailOperation(k, platform::Fault::kDiskFull);
      std::string what;
      int count = 0;
      // Counts the operations along with the wrapper and notes the k-th as operation, blank, path.
      // The search for writes and syncs after the loop relies on this form.
      faulty.observer = [&](const std::string& path, const char* op) {
        if (++count == k) what = std::string(op) + " " + path;
      };
      Status status = Post(&faulty);
      if (!faulty.injected()) {
        EXPECT_TRUE(status.ok()) << status.message();
        EXPECT_TRUE(Take(&env) == after);
        break;
      }
      SCOPED_TRACE(what);
      // A failure once the change is on the disk (removing the journal,
      // closing a file after it) leaves the post made; any earlier one
      // leaves the base as it was.
      const Snapshot now = Take(&env);
      EXPECT_TRUE(now == before || now == after) << status.message();
      // An unchanged base with an OK status would mean a lost message that nobody hears of.
      if (now == before) {
        EXPECT_FALSE(status.ok());
      }
      // A journal left behind is a complete change's whose removal failed.
      if (env.HasFile(kDir + "KESTRAVA.JNL") &&
          !env.File(kDir + "KESTRAVA.JNL").empty()) {
        EXPECT_TRUE(now == after);
        EXPECT_NE(status.message().find("must be confirmed by the next run"),
                  std::string::npos)
            << status.message();
      }
      injected.push_back(what);
    }
    // Failures were injected into every file's write and sync, the last
    // file's included.
    for (const std::string& name : kBaseFiles) {
      // The trailing blank belongs to the name, so that joined with the path it matches what the
      // observer recorded.
      for (const char* operation : {"write ", "sync "}) {
        std::string what = operation + kDir + name;
        EXPECT_NE(std::find(injected.begin(), injected.end(), what),
                  injected.end())
            << what;
      }
    }
  }
}

TEST_F(MessageBaseTest, RefusesBadArguments) {
  MakeBase(41, 10, 4);
  Snapshot before = Take(&env_);
  EXPECT_FALSE(Post(&env_, "short", tmpl_).ok());
  for (int16_t count : {0, 51}) {
    // Works on a copy, so tmpl_ stays valid and the block count is the one thing wrong in each
    // round.
    MessageTemplate t = tmpl_;
    t.blockCount = count;
    EXPECT_FALSE(Post(&env_, RecipientField(), t).ok());
  }
  // Slot 2 is among the three blocks in use, and 256 characters no longer fit a length byte.
  tmpl_.slots[2] = std::string(256, 'x');
  EXPECT_FALSE(Post(&env_).ok());
  // One comparison at the end covers the four refused posts above.
  EXPECT_TRUE(Take(&env_) == before);
}

}  // namespace
}  // namespace maint

namespace maint {
namespace {

// The posts of one change through one writer, committed together.
Status PostAll(platform::Env* env, const MessageBaseSettings& base,
               const std::vector<MessageTemplate>& notices,
               std::vector<Status>* each = nullptr) {
  // The writer lives across all the posts, so each one builds on what the one before it left in
  // the change, and a single commit then writes them together.
  platform::Journal journal(env, kDir + "KESTRAVA.JNL");
  MessageBaseWriter writer(env, &journal, base);
  Status s;
  for (const MessageTemplate& notice : notices) {
    // A refused post does not end the loop and does not reach the return value, which reports the
    // commit and the close alone. Callers that care about single posts pass `each`.
    Status posted = writer.Post(RecipientField(), notice);
    if (each != nullptr) each->push_back(posted);
  }
  // The writer drops what it knows of the base at the end of a change; another post would have to
  // read it again.
  writer.Forget();
  s = journal.Commit();
  return platform::FirstFailure({s, journal.Close()});
}

TEST_F(MessageBaseTest, ChangeOfPostsWritesWhatSeparatePostsWrite) {
  // Notices of different lengths, so that each post's blocks, header and
  // number follow from the one before it in the same change.
  std::vector<MessageTemplate> notices(4, tmpl_);
  // The block counts are now 3, 1, 2 and 3, so behind ten old blocks the messages start at 10, 13,
  // 14 and 16.
  notices[1].blockCount = 1;
  notices[1].slots[0] = "Second";
  notices[2].blockCount = 2;
  notices[3].slots[1] = "short";
  platform::FakeEnv separate;
  separate.now = env_.now;
  MakeBase(&separate, 41, 10, 4);
  for (const MessageTemplate& notice : notices) {
    ASSERT_TRUE(Post(&separate, RecipientField(), notice).ok());
  }
  platform::FakeEnv together;
  together.now = env_.now;
  MakeBase(&together, 41, 10, 4);
  std::vector<Status> each;
  ASSERT_TRUE(PostAll(&together, base_, notices, &each).ok());
  for (const Status& s : each) EXPECT_TRUE(s.ok()) << s.message();
  EXPECT_TRUE(Take(&together) == Take(&separate));
  // Four posts after number 41 end at 45.
  EXPECT_EQ(Signed16(Contents(&together, "MSGINFO.BBS"), 2), 45);
}

TEST_F(MessageBaseTest, ANewWriterReadsTheBaseThroughTheChange) {
  // Each post a writer of its own, all in one change: each finds the
  // base's lengths, totals and last header as the change holds them, not
  // as the disk has them before the commit. An empty base too, whose only
  // header the change holds.
  std::vector<MessageTemplate> notices(3, tmpl_);
  // With counts 3, 1 and 2 the messages start at blocks 10, 13 and 14, or at 0, 3 and 4 in the
  // empty base. A writer that looked at the disk would start each one at the same block.
  notices[1].blockCount = 1;
  notices[2].blockCount = 2;
  for (int headers : {4, 0}) {
    SCOPED_TRACE(std::to_string(headers) + " headers before");
    const int highest = headers == 0 ? 0 : 41;
    const int blocks = headers == 0 ? 0 : 10;
    platform::FakeEnv separate;
    separate.now = env_.now;
    MakeBase(&separate, highest, blocks, headers);
    for (const MessageTemplate& notice : notices) {
      ASSERT_TRUE(Post(&separate, RecipientField(), notice).ok());
    }
    platform::FakeEnv together;
    together.now = env_.now;
    MakeBase(&together, highest, blocks, headers);
    const Snapshot before = Take(&together);
    platform::Journal journal(&together, kDir + "KESTRAVA.JNL");
    for (const MessageTemplate& notice : notices) {
      const Status s =
          PostMessage(&together, &journal, base_, RecipientField(), notice);
      ASSERT_TRUE(s.ok()) << s.message();
    }
    // Until the commit the posts exist in the journal's change alone.
    EXPECT_TRUE(Take(&together) == before);
    ASSERT_TRUE(journal.Commit().ok());
    ASSERT_TRUE(journal.Close().ok());
    EXPECT_TRUE(Take(&together) == Take(&separate));
  }
}

TEST_F(MessageBaseTest, TheNoticeBoardIsCountedWhereItIsNamed) {
  // NOTICEBOARD 7: the header, the number index and board 7's count name
  // it; board 1's count and every other board's stay as they were.
  base_.board = 7;
  MakeBase(41, 10, 4);
  Snapshot before = Take(&env_);
  ASSERT_TRUE(Post().ok());
  const std::string& info = File("MSGINFO.BBS");
  const std::string& old_info = *before["MSGINFO.BBS"];
  EXPECT_EQ(Signed16(info, 6), 12);
  // Board 7's count is at 6 + 2 * 6 = 18, where the pattern bytes 12 13 make 0x1312 = 4882; it
  // must become 4883.
  EXPECT_EQ(Signed16(info, 6 + 2 * 6), Signed16(old_info, 6 + 2 * 6) + 1);
  // Bytes 8 to 17 are the counts of boards 2 to 6, and the next line starts at byte 20, board 8.
  EXPECT_EQ(info.substr(8, 2 * 5), old_info.substr(8, 2 * 5));
  EXPECT_EQ(info.substr(6 + 2 * 7), old_info.substr(6 + 2 * 7));
  EXPECT_EQ(DecodeHeader(Record(File("MSGHDR.BBS"), 187, 5)).board, 7);
  EXPECT_EQ(Byte(Record(File("MSGIDX.BBS"), 3, 5), 2), 7);

  // A full board 7 is named; a full board 1 does not stop it.
  MakeBase(41, 10, 4);
  SetWord(&File("MSGINFO.BBS"), 6, 32767);
  SetWord(&File("MSGINFO.BBS"), 6 + 2 * 6, 32767);
  // The whole message is compared, so it must name board 7 although board 1 is full as well.
  Status full = Post();
  EXPECT_EQ(full.message(),
            "Message not posted: the board 7 message count in "
            "C:\\QBBS\\MSGINFO.BBS is already 32767");
}

TEST_F(MessageBaseTest, LaterPostsOfAChangeStopAtTheLimits) {
  // Each base takes two more notices; the third of the change is refused
  // and writes nothing, the two before it are kept.
  struct Case {
    const char* name;
    std::function<void(platform::FakeEnv*)> fill;
    const char* message_part;
  };
  auto set_info_word = [](size_t offset, int value) {
    return [offset, value](platform::FakeEnv* env) {
      SetWord(&Contents(env, "MSGINFO.BBS"), offset, value);
    };
  };
  const std::vector<Case> cases = {
      {"highest number", set_info_word(2, 32765),
       "the highest message number in C:\\QBBS\\MSGINFO.BBS is already 32767"},
      {"message count", set_info_word(4, 32765),
       "the message count in C:\\QBBS\\MSGINFO.BBS is already 32767"},
      {"board 1 count", set_info_word(6, 32765),
       "the board 1 message count in C:\\QBBS\\MSGINFO.BBS is already 32767"},
      {"text blocks",
       [](platform::FakeEnv* env) {
         // The two posts start at blocks 65534 and 65535. A third would start at 65536, which the
         // header's two-byte field cannot hold.
         Contents(env, "MSGTXT.BBS").assign(65534 * 256, 't');
       },
       "C:\\QBBS\\MSGTXT.BBS holds more than 65535 text blocks"},
      {"headers",
       [](platform::FakeEnv* env) {
         // Headers without text, so the last one's blocks are there.
         Contents(env, "MSGHDR.BBS").assign(32765 * 187, '\0');
         // The indexes are given the same 32765 records as the header file, or the base would be
         // refused for disagreeing files before any limit counts.
         Contents(env, "MSGTOIDX.BBS").assign(32765 * 36, 'n');
         Contents(env, "MSGIDX.BBS").assign(32765 * 3, 'i');
       },
       "C:\\QBBS\\MSGHDR.BBS already holds 32767 headers"},
  };
  std::vector<MessageTemplate> notices(3, tmpl_);
  // One block each, so that the text limit is met at the third notice and not earlier.
  for (MessageTemplate& notice : notices) notice.blockCount = 1;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    platform::FakeEnv expected;
    expected.now = env_.now;
    MakeBase(&expected, 41, 0, 0);
    c.fill(&expected);
    // The expected state comes from two separate posts, so equality at the end shows that the
    // refused third left no trace in any file.
    ASSERT_TRUE(Post(&expected, RecipientField(), notices[0]).ok());
    ASSERT_TRUE(Post(&expected, RecipientField(), notices[1]).ok());

    platform::FakeEnv env;
    env.now = env_.now;
    MakeBase(&env, 41, 0, 0);
    c.fill(&env);
    std::vector<Status> each;
    // The change as a whole succeeds: the two accepted notices are committed although the third
    // was refused.
    ASSERT_TRUE(PostAll(&env, base_, notices, &each).ok());
    ASSERT_EQ(each.size(), 3u);
    EXPECT_TRUE(each[0].ok()) << each[0].message();
    EXPECT_TRUE(each[1].ok()) << each[1].message();
    EXPECT_EQ(each[2].code(), Status::Code::kBoardStopped);
    EXPECT_EQ(each[2].message(),
              std::string("Message not posted: ") + c.message_part)
        << each[2].message();
    EXPECT_TRUE(Take(&env) == Take(&expected));
  }
}

TEST_F(MessageBaseTest, WriterReadsTheBaseAgainAfterForget) {
  // Between two changes another writer posts (its header, indexes and
  // totals): the next change numbers after it and appends after its
  // records.
  MakeBase(41, 10, 4);
  platform::Journal journal(&env_, kDir + "KESTRAVA.JNL");
  MessageBaseWriter writer(&env_, &journal, base_);
  ASSERT_TRUE(writer.Post(RecipientField(), tmpl_).ok());
  writer.Forget();
  ASSERT_TRUE(journal.Commit().ok());
  // Starts from the first notice's header, so only the number and the block fields need changing
  // for the other writer's message.
  std::string other = Record(File("MSGHDR.BBS"), 187, 5);
  SetWord(&other, 0, 50);
  SetWord(&other, 8, 13);  // its one block follows the first notice's
  SetWord(&other, 10, 1);
  File("MSGHDR.BBS") += other;
  File("MSGTOIDX.BBS") += other.substr(42, 36);
  // 0x32 is message number 50; the explicit length keeps the zero byte.
  File("MSGIDX.BBS") += std::string("\x32\x00\x01", 3);
  File("MSGTXT.BBS") += Field(2, "hi", 255);
  SetWord(&File("MSGINFO.BBS"), 2, 50);
  SetWord(&File("MSGINFO.BBS"), 4, 32);
  SetWord(&File("MSGINFO.BBS"), 6, 14);
  ASSERT_TRUE(writer.Post(RecipientField(), tmpl_).ok());
  writer.Forget();
  ASSERT_TRUE(journal.Commit().ok());
  ASSERT_TRUE(journal.Close().ok());
  ASSERT_EQ(File("MSGHDR.BBS").size(), 7u * 187);
  DecodedHeader h = DecodeHeader(Record(File("MSGHDR.BBS"), 187, 7));
  // The other writer's message is number 50 and takes block 13, so this one is 51 and starts at
  // block 14. Its three blocks bring the text to 17.
  EXPECT_EQ(h.number, 51);
  EXPECT_EQ(h.first_block, 14);
  EXPECT_EQ(File("MSGTXT.BBS").size(), 17u * 256);
  EXPECT_EQ(Signed16(File("MSGINFO.BBS"), 4), 33);
  EXPECT_EQ(Record(File("MSGIDX.BBS"), 3, 7), std::string("\x33\x00\x01", 3));
}

}  // namespace
}  // namespace maint
