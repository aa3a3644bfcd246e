#include "maint/commands/add_subscriber.h"

#include <cstdint>

#include "maint/board_session.h"
#include "maint/calendar.h"
#include "maint/commands/date_argument.h"
#include "maint/expiry_store.h"
#include "maint/messages/message_base.h"
#include "maint/number_text.h"
#include "maint/user_file.h"
#include "maint/user_record.h"
#include "platform/first_failure.h"

namespace maint {

using platform::Status;

namespace {

constexpr int32_t kCreditCeiling = 32767;

// Adds the level's netmail credit. A negative amount is taken off, down to
// the field's floor; a positive one is added only while the result stays
// below 32767.
Status AddNetmailCredit(RunContext* ctx, int16_t amount, UserRecord* record) {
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
  ctx->Show(line);
  return ctx->log.WriteLogLine(line);
}

Status Upgrade(RunContext* ctx, int level, UserRecord* record) {
  const Settings& s = ctx->settings;
  record->set_attributes(record->attributes() | kAttrSubscriber);
  record->set_securityLevel(s.upgUserSec[level]);
  ApplyFlagTemplates(record, s.upgFlags[level]);
  // Cleared so that the sweep warns about the new date once more.
  ClearFlag(record, s.renewFlag);
  return AddNetmailCredit(ctx, s.netCredit[level], record);
}

// Everything from the search to the stored record and the welcome notice,
// held as one change; the files stay open for the caller to close.
Status UpgradeAndStore(RunContext* ctx, BoardSession* session, int level,
                       const std::string& name,
                       const std::string& date_argument, UserFile* users,
                       ExpiryStore* store, UserRecord* record, bool* stored) {
  RETURN_IF_ERROR(users->Open(session->journal(), ctx->userFilePath));
  ctx->Show("Looking for " + name + " in " + ctx->userFilePath);
  int64_t found = 0;
  RETURN_IF_ERROR(FindUserByName(users, name, users->count(), record, &found));
  if (found == 0) {
    ctx->Show("I can't find user: " + name + " in your USERS.BBS");
    return ctx->log.WriteLogLine("New user: " + name + " -- NOT FOUND");
  }
  RETURN_IF_ERROR(ctx->log.WriteLogLine("Processing new user: " + name));

  int32_t existing = 0;
  RETURN_IF_ERROR(store->Open());
  // A new slot lives only in the buffer until the record is written; its
  // date is taken as 0 without reading the date file.
  bool allocated = false;
  RETURN_IF_ERROR(store->EnsureDateSlot(record, &allocated));
  if (!allocated) RETURN_IF_ERROR(store->ReadExpiry(*record, &existing));
  existing = NormalizeExisting(existing);

  int32_t new_date = 0;
  const NewDate outcome =
      ComputeNewDate(date_argument, existing, ctx->today, &new_date);
  if (outcome == NewDate::kBeyondAnyDate) {
    return Status::Failure("the date argument " + date_argument +
                           " lies beyond the last storable date; record "
                           "not updated");
  }
  if (outcome == NewDate::kBeforeAnyDate ||
      new_date < TodayDayNumber(ctx->env)) {
    ctx->Show(
        "You've adjusted the user's expiration date to expire prior to "
        "today!");
    ctx->Show("Record not updated!");
    return ctx->log.WriteLogLine(
        "Expiration date earlier than today: NO UPDATE");
  }

  RETURN_IF_ERROR(Upgrade(ctx, level, record));
  RETURN_IF_ERROR(store->Store(users, found, record, new_date));
  *stored = true;
  // Shown and logged as part of the change: a run stopped before the line
  // is written leaves the change to be undone, never done twice.
  const std::string digit = std::to_string(level);
  session->Announce(name + " successfully upgraded to level " + digit,
                    name + " successfully upgrade to level " + digit);

  int level_used = 0;
  const int16_t block_count =
      UseLevelTemplate(&ctx->templates, level, &level_used);
  const std::string file_name = "Subscrb" + std::to_string(level_used) + ".msg";
  // A template that was never loaded has no blocks to post, even if its
  // file has turned up since start-up.
  if (block_count > 0 && ctx->env->FileExists(file_name)) {
    RETURN_IF_ERROR(session->Post(record->NameField(), ctx->templates.working));
  }
  return Status::OK();
}

}  // namespace

Status AddOrExtendSubscriber(RunContext* ctx, int level,
                             const std::string& name,
                             const std::string& date_argument) {
  BoardSession session(ctx);
  RETURN_IF_ERROR(session.Begin());
  UserFile users;
  ExpiryStore store(session.journal(), ctx->settings.extDateFile,
                    ctx->settings.bbsDirectory);
  UserRecord record;
  bool stored = false;  // the change holds the upgrade
  Status s = UpgradeAndStore(ctx, &session, level, name, date_argument,
                             &users, &store, &record, &stored);
  // The date, the record, the credit and the notice are one change: a
  // failure leaves none of them. A refused date leaves the slot counter
  // record it drew.
  if (s.ok()) {
    s = session.Commit();
  } else {
    session.Discard();
  }
  RETURN_IF_ERROR(platform::FirstFailure({s, users.Close(), store.Close()}));
  RETURN_IF_ERROR(session.StopIfInterrupted());
  return Status::Ended();
}

}  // namespace maint
