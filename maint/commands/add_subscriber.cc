// SPDX-License-Identifier: MIT
#include "maint/commands/add_subscriber.h"

#include <cstdint>

#include "board/calendar.h"
#include "board/number_text.h"
#include "board/user_record.h"
#include "maint/commands/date_argument.h"
#include "maint/messages/message_base.h"
#include "maint/records/board_damage.h"
#include "maint/records/expiry_store.h"
#include "maint/records/ledger.h"
#include "maint/records/user_file.h"
#include "maint/session/board_session.h"
#include "maint/sweep/reminder_ladder.h"
#include "platform/first_failure.h"
#include "platform/working_directory.h"

namespace maint {

using board::UserRecord;

using board::ApplyFlagTemplates;
using board::ClampToInt16;
using board::ClearFlag;
using board::kAttrSubscriber;
using board::kDayUnset;
using board::RecordName;
using board::TodayDayNumber;

using platform::Status;

namespace {

constexpr int32_t kCreditCeiling = 32767;

// mm/dd/yyyy, as the sysop typed the date.
std::string Typed(int32_t day_number) {
  std::string date = board::DayNumberToDate(day_number);
  for (char& c : date) {
    if (c == '-') c = '/';
  }
  return date;
}

// The stderr line of a date argument that comes out before today: how it
// was read, so that "12/31/27" shows it means 1927.
std::string BeforeTodayLine(const AddArguments& args, NewDate outcome,
                            int32_t new_date, int32_t today) {
  const std::string& typed = args.dateArgument;
  std::string line;
  if (outcome == NewDate::kBeforeAnyDate) {
    line = typed + " lies before every date";
  } else if (args.date.kind == DateArgument::Kind::kDate) {
    line = typed + (Typed(new_date) == typed ? "" : " is " + Typed(new_date)) +
           ", before today";
  } else {
    line = typed + " days come to " + Typed(new_date) + ", before today";
  }
  return line + " (" + Typed(today) + "); record not updated";
}

// Adds the level's netmail credit. A negative amount is taken off, down to
// the field's floor; a positive one is added only while the result stays
// below 32767.
Status AddNetmailCredit(const RunContext& ctx, int16_t amount,
                        UserRecord* record) {
  const int32_t credit = record->netmailCredit();
  if (amount < 0) {
    record->set_netmailCredit(ClampToInt16(int64_t{credit} + amount));
    return Status::OK();
  }
  if (kCreditCeiling - amount > credit) {
    record->set_netmailCredit(static_cast<int16_t>(credit + amount));
    return Status::OK();
  }
  const std::string line = "Netmail credit not added: > 32767";
  ctx.Show(line);
  return ctx.log.WriteLogLine(line);
}

Status Upgrade(const RunContext& ctx, const UpgradeRule& rule,
               UserRecord* record) {
  record->set_attributes(record->attributes() | kAttrSubscriber);
  record->set_securityLevel(rule.upgUserSec);
  ApplyFlagTemplates(record, rule.upgFlags);
  // Cleared so that the sweep warns about the new date once more.
  for (const std::string& flag : rule.clearedFlags) ClearFlag(record, flag);
  return AddNetmailCredit(ctx, rule.netCredit, record);
}

// Everything from the search to the stored record and the welcome notice,
// held as one change; the files stay open for the caller to close.
Status UpgradeAndStore(const RunContext& ctx, const AddArguments& args,
                       const UpgradeRule& rule, BoardSession* session,
                       UserFile* users, ExpiryStore* store, UserRecord* record,
                       bool* stored, std::string* ending) {
  const std::string& name = args.name;
  RETURN_IF_ERROR(users->Open(session->journal(), ctx.userFilePath));
  ctx.Show("Looking for " + name + " in " + ctx.userFilePath);
  int64_t found = 0;
  RETURN_IF_ERROR(FindUserByName(users, name, users->count(), record, &found));
  if (found == 0) {
    ctx.Show("I can't find user: " + name + " in your USERS.BBS");
    *ending = name + " not found in " + platform::HostPathOf(ctx.userFilePath);
    return ctx.log.WriteLogLine("New user: " + name + " -- NOT FOUND");
  }
  // On EleBBS a caller on line writes the record back at log-off, and a
  // name two callers share keys no one date: nothing is changed.
  const std::string unchangeable = users->Unchangeable(found, *record);
  if (!unchangeable.empty()) {
    return Status::BoardStopped(RecordName(*record) + " " + unchangeable +
                                "; record not updated");
  }
  RETURN_IF_ERROR(ctx.log.WriteLogLine("Processing new user: " + name));

  int32_t existing = kDayUnset;
  RETURN_IF_ERROR(store->Open());
  // A new slot lives only in the buffer until the record is written; its
  // date is taken as 0 without reading the date file.
  bool allocated = false;
  RETURN_IF_ERROR(store->EnsureDateSlot(record, &allocated));
  if (!allocated) RETURN_IF_ERROR(store->ReadExpiry(*record, &existing));
  const int32_t stored_before = existing;
  existing = NormalizeExisting(existing);

  int32_t new_date = 0;
  const NewDate outcome =
      ComputeNewDate(args.date, existing, ctx.today, &new_date);
  if (outcome == NewDate::kBeyondAnyDate) {
    return Status::Refused("the date argument " + args.dateArgument +
                           " lies beyond the last storable date; record "
                           "not updated");
  }
  if (outcome == NewDate::kBeforeAnyDate || new_date < ctx.today) {
    ctx.Show(
        "You've adjusted the user's expiration date to expire prior to "
        "today!");
    ctx.Show("Record not updated!");
    *ending = BeforeTodayLine(args, outcome, new_date, ctx.today);
    return ctx.log.WriteLogLine(
        "Expiration date earlier than today: NO UPDATE");
  }

  const int16_t credit_before = record->netmailCredit();
  RETURN_IF_ERROR(Upgrade(ctx, rule, record));
  RETURN_IF_ERROR(store->Store(users, found, record, new_date));
  *stored = true;
  LedgerEntry entry;
  // A caller who held a date or a membership for good has it extended.
  entry.event = LedgerDate(stored_before) == "none" ? "granted" : "extended";
  entry.recordNumber = found;
  entry.name = RecordName(*record);
  entry.level = std::to_string(args.level);
  entry.oldExpiry = stored_before;
  entry.newExpiry = new_date;
  entry.hasCredit = true;
  entry.creditAdded = int64_t{record->netmailCredit()} - credit_before;
  entry.note = args.note;
  RETURN_IF_ERROR(
      Ledger(ctx.settings).Append(ctx.env, session->journal(), entry));
  // Shown and logged as part of the change: a run stopped before the line
  // is written leaves the change to be undone, never done twice.
  const std::string digit = std::to_string(args.level);
  session->Announce(name + " successfully upgraded to level " + digit,
                    name + " successfully upgrade to level " + digit);

  int level_used = 0;
  const MessageTemplate& notice =
      ctx.templates.ForLevel(args.level, &level_used);
  const std::string file_name = "Subscrb" + std::to_string(level_used) + ".msg";
  // A template that was never loaded has no blocks to post, even if its
  // file has turned up since start-up.
  if (notice.blockCount > 0 && ctx.env->FileExists(file_name)) {
    RETURN_IF_ERROR(session->Post(
        record->NameField(),
        WithMarkers(notice, MarkersFor(new_date, ctx.today, RecordName(*record),
                                       record->securityLevel()))));
  }
  return Status::OK();
}

}  // namespace

UpgradeRule UpgradeRuleFor(const Settings& settings, int level) {
  UpgradeRule rule;
  rule.upgUserSec = settings.upgUserSec[level];
  rule.upgFlags = settings.upgFlags[level];
  rule.netCredit = settings.netCredit[level];
  for (const ReminderStage& stage : ReminderStages(settings)) {
    rule.clearedFlags.push_back(stage.flag);
  }
  if (settings.graceDays > 0) rule.clearedFlags.push_back(settings.graceFlag);
  return rule;
}

platform::Status AddOrExtendSubscriber(const RunContext& ctx,
                                       const AddArguments& args,
                                       const UpgradeRule& rule) {
  BoardSession session(ctx);
  RETURN_IF_ERROR(session.Begin());
  RETURN_IF_ERROR(session.RefuseDamagedBoard(
      {.messageBase = true, .dateFile = true, .aliasFile = true}));
  UserFile users(ctx.env, ctx.settings);
  ExpiryStore store(ctx.env, session.journal(), ctx.settings.extDateFile,
                    ctx.settings.bbsDirectory);
  UserRecord record;
  bool stored = false;
  std::string ending;
  Status s = UpgradeAndStore(ctx, args, rule, &session, &users, &store, &record,
                             &stored, &ending);
  // The date, the record, the credit and the notice are one change: a
  // failure leaves none of them. A refused date leaves the slot counter
  // record it drew, as before.
  if (s.ok()) {
    s = session.Commit();
  } else {
    session.Discard();
  }
  RETURN_IF_ERROR(platform::FirstFailure({s, users.Close(), store.Close()}));
  RETURN_IF_ERROR(session.StopIfInterrupted());
  // The caller is not found, or the new date lies before today.
  if (!stored)
    return Status::Ended(platform::Status::Code::kBoardStopped, ending);
  return Status::Ended();
}

}  // namespace maint
