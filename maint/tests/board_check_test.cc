// SPDX-License-Identifier: MIT
#include "maint/check/board_check.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "board/tests/user_record_testing.h"
#include "maint/exit_status.h"
#include "platform/fake_env.h"

namespace maint {
namespace {

// The item is a whole control line, value included, but the suggestion rests on its first word.
// Case does not count (warnday finds WARNDAYS), and a digit at the end is kept, so UPGUSRSEC2
// leads to UPGUSERSEC2. An item with no close key gives an empty string.
TEST(NearestControlKey, SuggestsOnlyCloseKeys) {
  struct Case {
    const char* item;
    const char* key;
  } cases[] = {
      {"WARNDAY 14", "WARNDAYS"},
      {"warnday 14", "WARNDAYS"},
      {"RENEWFLG D8", "RENEWFLAG"},
      {"MAXLEVEL 100", "MAXLEVL"},
      {"UPGUSRSEC2 40", "UPGUSERSEC2"},
      {"NETCREDIT3 5", "NETCREDT3"},
      {"QBBSDIR C:\\Q", "QBBSBBSDIR"},
      {"HELLO THERE", ""},
      {"X", ""},
      {"", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(NearestControlKey(c.item), c.key) << c.item;
  }
}

// A sound board in external mode: the sysop and two callers with dates,
// an empty message base.
void WriteSoundBoard(platform::FakeEnv* env) {
  env->SetFile("KESTRAVA.CTL",
               "QBBSBBSDIR C:\\BBS\r\nLOGFILE C:\\BBS\r\nWARNDAYS 14\r\n"
               "RENEWFLAG D8\r\nMAXLEVL 100\r\nEXTDATEDIR C:\\BBS\r\n");
  env->SetFile("C:\\BBS\\KESTRAVA.LOG", "");
  env->SetFile("Warning.msg", "Renew soon\r\nYour date is near.\r\n");
  env->SetFile("Expired.msg", "Ended\r\nYour date has passed.\r\n");
  std::string users;
  const char* const names[] = {"Mara Quill", "John Smith", "Ada Lind"};
  for (int i = 0; i < 3; ++i) {
    const std::string name = names[i];
    board::UserRecord r =
        board::test_support::Named(name, static_cast<uint8_t>(name.size()));
    r.set_attributes(0);
    // Slots 0, 1 and 2: the sysop has no date, and the two callers use the first and second.
    r.set_dateSlot(i);
    users += r.bytes();
  }
  env->SetFile("C:\\BBS\\USERS.BBS", users);
  // Eight bytes are two dates of 4 bytes, just enough for slots 1 and 2.
  env->SetFile("C:\\BBS\\KESTRAVA.DAT", std::string(8, '\x7F'));
  // Two records of 36 bytes match the highest dateSlot in use. With one fewer, the next new slot
  // would be 2, which Ada Lind already has.
  env->SetFile("C:\\BBS\\ALIAS.BBS", std::string(2 * 36, ' '));
  // One info record of zeros counts no messages, which agrees with the four empty files written
  // next.
  env->SetFile("C:\\BBS\\MSGINFO.BBS", std::string(406, '\0'));
  for (const char* name :
       {"MSGTXT.BBS", "MSGHDR.BBS", "MSGTOIDX.BBS", "MSGIDX.BBS"}) {
    env->SetFile(std::string("C:\\BBS\\") + name, "");
  }
}

// Each part of the check gives its verdict: a sound board is OK, and each
// fault is one problem, in the part that checks it.
TEST(CheckBoard, EachPartFindsItsFaultAndOnlyThat) {
  {
    platform::FakeEnv env;
    WriteSoundBoard(&env);
    platform::FakeConsole console;
    EXPECT_EQ(ExitStatusOf(CheckBoard(&env, &console)), 0) << console.screen;
    EXPECT_NE(console.screen.find("\nSummary\nboard OK\n"), std::string::npos)
        << console.screen;
  }
  // A null problem marks the control file case. Its two appended lines give two problems, so it is
  // compared separately at the end of the loop.
  struct Case {
    const char* heading;  // the part that tells it
    std::function<void(platform::FakeEnv*)> spoil;
    const char* problem;
  } cases[] = {
      {"Control file",
       [](platform::FakeEnv* env) {
         env->SetFile("KESTRAVA.CTL", env->File("KESTRAVA.CTL") +
                                          "WARNDAYS 7\r\nMAXLEVEL 90\r\n");
       },
       nullptr},
      {"Files",
       [](platform::FakeEnv* env) {
         env->SetFile("C:\\BBS\\ALIAS.BBS", std::string(36, ' '));
       },
       "  problem: /BBS/ALIAS.BBS: holds 1 record, but USERS.BBS record 3 "
       "(Ada Lind) has dateSlot 2: the next new slot, 2, would be someone's "
       "already\n"},
      {"Files",
       [](platform::FakeEnv* env) {
         // Three records of 158 bytes and one byte more make the 475 in the message.
         env->SetFile("C:\\BBS\\USERS.BBS",
                      env->File("C:\\BBS\\USERS.BBS") + "x");
       },
       "  problem: /BBS/USERS.BBS: its 475 bytes are not a whole number "
       "of 158-byte records\n"},
      {"Callers",
       [](platform::FakeEnv* env) {
         std::string users = env->File("C:\\BBS\\USERS.BBS");
         // Record 2 begins at byte 158 with the length of its name, and the text follows. The ten
         // letters of John Smith are overwritten, and the length becomes 8, so the two trailing
         // blanks are not part of the name. It then equals record 3's Ada Lind but for case.
         users.replace(158 + 1, 10, "ADA LIND  ");
         users[158] = 8;
         env->SetFile("C:\\BBS\\USERS.BBS", users);
       },
       "  problem: the name ADA LIND is on records 2, 3: the add command finds "
       "record 2 only\n"},
  };
  for (const Case& c : cases) {
    platform::FakeEnv env;
    WriteSoundBoard(&env);
    c.spoil(&env);
    platform::FakeConsole console;
    // A board with problems ends in status 3, where the sound board above gave 0.
    EXPECT_EQ(ExitStatusOf(CheckBoard(&env, &console)), 3) << console.screen;
    const std::string& screen = console.screen;
    // The line ends on both sides make the heading match as a whole line, not as a word inside
    // some message.
    const size_t part = screen.find(std::string("\n") + c.heading + "\n");
    ASSERT_NE(part, std::string::npos) << screen;
    // A part runs to the next blank line. The added 1 below keeps the line end of its last line,
    // which the expected problems include.
    const size_t next = screen.find("\n\n", part + 1);
    const std::string told = screen.substr(part, next - part + 1);
    if (c.problem) {
      EXPECT_NE(told.find(c.problem), std::string::npos) << screen;
      // The summary's count covers the whole board, so it also shows that no other part found a
      // problem.
      EXPECT_NE(screen.find("\nSummary\n1 problem\n"), std::string::npos)
          << screen;
    } else {
      EXPECT_NE(told.find("  problem: WARNDAYS is given 2 times (lines 3, 7): "
                          "line 7 wins\n"),
                std::string::npos)
          << screen;
      EXPECT_NE(told.find("sets nothing: no key begins it (did you mean "
                          "MAXLEVL?)\n"),
                std::string::npos)
          << screen;
      EXPECT_NE(screen.find("\nSummary\n2 problems\n"), std::string::npos)
          << screen;
    }
  }
}

// The callers' names as the add command sees them: upper-cased equal
// names are one name on several records, any other difference (a byte's
// 0x20 bit outside the letters, a blank against a zero) makes two; two
// words are one blank between, wherever in the field it falls.
TEST(CheckBoard, NamesAreComparedAndSplitAsTheAddCommandReadsThem) {
  // With a blank after them these make 35 characters. The length byte says 40, yet the message
  // quotes just those 35, and no second word follows the blank. Thirty-three letters, a blank and
  // an X also fill 35 and do pass as two words.
  const std::string thirty_four(34, 'Q');
  // The number beside each name is its length byte, which may be less than the text: Ada Lindqvist
  // with 8 reads as Ada Lind. The name with a zero byte inside is built with an explicit size,
  // since a plain literal would end at the zero.
  struct Case {
    std::vector<std::pair<std::string, uint8_t>> added;  // records 4, 5, ...
    const char* told;      // a line of "Callers", or null
    const char* not_told;  // a line that must not be there, or null
  } cases[] = {
      {{{"JOHN SMITH", 10}},
       "the name JOHN SMITH is on records 2, 4: the add command finds "
       "record 2 only",
       nullptr},
      {{{"jOhN sMiTh", 10}, {"John Smith", 10}},
       "the name JOHN SMITH is on records 2, 4, 5: the add command finds "
       "record 2 only",
       nullptr},
      {{{"Ada Lindqvist", 8}},
       "the name ADA LIND is on records 3, 4:",
       nullptr},
      {{{"Ada@Lind", 8}, {"Ada`Lind", 8}, {"Ada[Lind", 8}, {"Ada{Lind", 8}},
       "record 7, \"Ada{Lind\": not a name of two words",
       "is on records"},
      {{{std::string("Ada\0Lind", 8), 8}, {"Ada Lind ", 9}, {" Ada Lind", 9}},
       "record 6, \" Ada Lind\": not a name of two words",
       "is on records"},
      {{{"\x84l Berg", 7}, {"\xa4l Berg", 7}}, nullptr, "is on records"},
      {{{thirty_four + " ", 40}, {std::string(33, 'Q') + " X", 35}},
       "record 4, \""
       "QQQQQQQQQQQQQQQQQQQQQQQQQQQQQQQQQQ \": not a name",
       "record 5,"},
      {{{"Abcdefgh Ijk", 12}, {"Abcdefghijklmnop Q", 18}},
       nullptr,
       "not a name of two words"},
      {{{"Abcdefg  Hij", 12}, {"Abcdefghijklmno Pq rs", 21}},
       "record 5, \"Abcdefghijklmno Pq rs\": not a name of two words",
       "is on records"},
  };
  for (const Case& c : cases) {
    platform::FakeEnv env;
    WriteSoundBoard(&env);
    std::string users = env.File("C:\\BBS\\USERS.BBS");
    for (const auto& [name, length] : c.added) {
      board::UserRecord r = board::test_support::Named(name, length);
      r.set_attributes(0);
      // Slot 0, like the sysop's, so the added callers need no further date or alias records.
      r.set_dateSlot(0);
      users += r.bytes();
    }
    env.SetFile("C:\\BBS\\USERS.BBS", users);
    platform::FakeConsole console;
    // The status is dropped because the cases differ in whether they give problems; what counts is
    // the text of the Callers part.
    CheckBoard(&env, &console).IgnoreError();
    const std::string& screen = console.screen;
    const size_t part = screen.find("\nCallers\n");
    ASSERT_NE(part, std::string::npos) << screen;
    const std::string told =
        screen.substr(part, screen.find("\n\n", part + 1) - part);
    if (c.told) {
      EXPECT_NE(told.find(c.told), std::string::npos) << told;
    }
    if (c.not_told) {
      EXPECT_EQ(told.find(c.not_told), std::string::npos) << told;
    }
  }
}

}  // namespace
}  // namespace maint
