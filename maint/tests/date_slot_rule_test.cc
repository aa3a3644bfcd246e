// SPDX-License-Identifier: MIT
// The store, the damage checks and the board check count ALIAS.BBS alike:
// the slot the add command hands out is the one the checks call taken.
#include <gtest/gtest.h>

#include <string>

#include "board/user_record.h"
#include "maint/check/board_check.h"
#include "maint/records/board_damage.h"
#include "maint/records/expiry_store.h"
#include "platform/fake_env.h"

namespace maint {

using board::UserRecord;

namespace {

TEST(DateSlotRule, TheStoreAndEveryCheckAgreeOnTheNextSlot) {
  // Whole files and torn last records on either side of half a record.
  for (uint64_t length : {0, 17, 18, 36, 54, 55, 72, 90, 126}) {
    platform::FakeEnv env;
    env.SetFile("KESTRAVA.CTL", "QBBSBBSDIR C:\\BBS\r\nEXTDATEDIR C:\\BBS\r\n");
    env.SetFile("C:\\BBS\\ALIAS.BBS", std::string(length, ' '));
    ExpiryStore store(&env, "C:\\BBS\\KESTRAVA.DAT", "C:\\BBS\\");
    UserRecord record;
    ASSERT_TRUE(store.AllocateDateSlot(&record).ok());
    const int32_t handed_out = record.dateSlot();

    platform::FakeEnv check_env;
    check_env.SetFile("KESTRAVA.CTL",
                      "QBBSBBSDIR C:\\BBS\r\nEXTDATEDIR C:\\BBS\r\n");
    check_env.SetFile("C:\\BBS\\ALIAS.BBS", std::string(length, ' '));
    platform::FakeConsole console;
    // What the report says of the file is compared, not its verdict.
    CheckBoard(&check_env, &console).IgnoreError();
    // The file's line: "ALIAS.BBS, found at ..., N records, the next ...".
    EXPECT_NE(console.screen.find(", " + std::to_string(handed_out - 1) +
                                  (handed_out == 2 ? " record" : " records") +
                                  ", the next new slot " +
                                  std::to_string(handed_out) + "\n"),
              std::string::npos)
        << length << "\n"
        << console.screen;

    platform::FileFacts facts;
    facts.exists = facts.regular = true;
    facts.size = length;
    DateSlotUse use;
    UserRecord holder;
    holder.set_dateSlot(handed_out - 1);
    use.Add(2, holder);
    EXPECT_TRUE(CheckAliasFile("ALIAS.BBS", facts, use).empty()) << length;
    holder.set_dateSlot(handed_out);
    use.Add(3, holder);
    const Findings findings = CheckAliasFile("ALIAS.BBS", facts, use);
    ASSERT_EQ(findings.size(), 1u) << length;
    EXPECT_NE(findings[0].problem.find("the next new slot, " +
                                       std::to_string(handed_out) + ","),
              std::string::npos)
        << findings[0].problem;
  }
}

}  // namespace
}  // namespace maint
