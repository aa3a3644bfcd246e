#include "maint/commands/add_subscriber.h"

#include <cstdint>

#include "maint/ascii_upper.h"
#include "maint/calendar.h"
#include "maint/expiry_store.h"
#include "maint/messages/message_base.h"
#include "maint/number_text.h"
#include "maint/user_file.h"
#include "maint/user_record.h"

namespace maint {

using platform::Status;

namespace {

// The highest stored value taken as a real date (July 31, 2147); anything
// above it but DayPermanent is a leftover and counts as no date.
constexpr int32_t kLatestRealDate = 200000;
constexpr int32_t kCreditCeiling = 32767;

// Closes both files; the first failure wins, after `status`.
Status CloseAll(Status status, UserFile* users, ExpiryStore* store) {
  Status u = users->Close();
  Status d = store->Close();
  if (!status.ok()) return status;
  if (!u.ok()) return u;
  return d;
}

// The stored date as the base of a day count: no date, and leftovers far in
// the future, are 0.
int32_t NormalizeExisting(int32_t existing) {
  if (existing == kDayUnset) return 0;
  if (existing > kLatestRealDate && existing != kDayPermanent) return 0;
  return existing;
}

enum class NewDate { kValid, kBeforeAnyDate, kBeyondAnyDate };

// Works out the new date from the argument: a text with "/" is a date, NOEXP
// is permanent, anything else a day count from the stored date (or from
// today when there is none). A "/" text that holds no valid date, and a day
// count below the 32-bit range, can only be refused as lying before today.
NewDate ComputeNewDate(const std::string& argument, int32_t existing,
                       int32_t today, int32_t* result) {
  if (argument.find('/') != std::string::npos) {
    return DateToDayNumber(argument, result) ? NewDate::kValid
                                             : NewDate::kBeforeAnyDate;
  }
  if (AsciiUpper(argument) == "NOEXP") {
    *result = kDayPermanent;
    return NewDate::kValid;
  }
  const int32_t base = existing != 0 ? existing : today;
  const int64_t day =
      RoundHalfEven(static_cast<double>(base) + LeadingNumber(argument));
  if (day < INT32_MIN) return NewDate::kBeforeAnyDate;
  if (day > INT32_MAX) return NewDate::kBeyondAnyDate;
  *result = static_cast<int32_t>(day);
  return NewDate::kValid;
}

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

// Everything from the search to the stored record; the files stay open
// for the caller to close.
Status UpgradeAndStore(RunContext* ctx, int level, const std::string& name,
                       const std::string& date_argument, UserFile* users,
                       ExpiryStore* store, UserRecord* record, bool* stored) {
  RETURN_IF_ERROR(users->Open(ctx->env, ctx->userFilePath));
  ctx->Show("Looking for " + name + " in " + ctx->userFilePath);
  int64_t found = 0;
  RETURN_IF_ERROR(FindUserByName(users, name, users->count(), record, &found));
  if (found == 0) {
    ctx->Show("I can't find user: " + name + " in your USERS.BBS");
    return ctx->log.WriteLogLine("New user: " + name + " -- NOT FOUND");
  }
  RETURN_IF_ERROR(ctx->log.WriteLogLine("Processing new user: " + name));

  int32_t existing = 0;
  if (store->external()) {
    RETURN_IF_ERROR(store->Open());
    if (ExpiryStore::HasDateSlot(*record)) {
      RETURN_IF_ERROR(store->ReadExpiry(*record, &existing));
    } else {
      // A new slot lives only in the buffer until the record is written.
      RETURN_IF_ERROR(store->AllocateDateSlot(record));
    }
  } else {
    RETURN_IF_ERROR(store->ReadExpiry(*record, &existing));
  }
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
  RETURN_IF_ERROR(store->WriteExpiry(record, new_date));
  RETURN_IF_ERROR(users->Write(found, *record));
  *stored = true;
  return Status::OK();
}

}  // namespace

Status AddOrExtendSubscriber(RunContext* ctx, int level,
                             const std::string& name,
                             const std::string& date_argument) {
  UserFile users;
  ExpiryStore store(ctx->env, ctx->settings);
  UserRecord record;
  bool stored = false;
  RETURN_IF_ERROR(CloseAll(UpgradeAndStore(ctx, level, name, date_argument,
                                           &users, &store, &record, &stored),
                           &users, &store));
  if (!stored) return Status::Ended();

  const std::string digit = std::to_string(level);
  ctx->Show(name + " successfully upgraded to level " + digit);
  RETURN_IF_ERROR(
      ctx->log.WriteLogLine(name + " successfully upgrade to level " + digit));

  int level_used = 0;
  const int16_t block_count =
      UseLevelTemplate(&ctx->templates, level, &level_used);
  const std::string file_name = "Subscrb" + std::to_string(level_used) + ".msg";
  // A template that was never loaded has no blocks to post, even if its
  // file has turned up since start-up.
  if (block_count > 0 && ctx->env->FileExists(file_name)) {
    RETURN_IF_ERROR(PostMessage(ctx->env, ctx->settings, record.NameField(),
                                ctx->templates.working, block_count));
  }
  return Status::Ended();
}

}  // namespace maint
