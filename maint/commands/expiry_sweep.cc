#include "maint/commands/expiry_sweep.h"

#include <cstdint>

#include "board/calendar.h"
#include "board/user_record.h"
#include "maint/board_inspection.h"
#include "maint/expiry_store.h"
#include "maint/messages/message_base.h"
#include "maint/user_file.h"

namespace maint {

using board::ApplyFlagTemplates;
using board::RecordName;
using board::SetFlag;
using board::TestFlag;
using board::kAttrDeleted;
using board::kAttrSubscriber;
using board::kDayExpired;
using board::kDayUnset;

using platform::Status;

namespace {

// Logs "<prefix><name>" with the stored bytes and shows it with the name's
// control codes as glyphs: the name is the caller's choice.
Status ReportNotice(const RunContext& ctx, const std::string& prefix,
                    const UserRecord& record) {
  const std::string name = RecordName(record);
  RETURN_IF_ERROR(ctx.log.WriteLogLine(prefix + name));
  ctx.console->Write(prefix);
  ctx.console->WriteUntrusted(name);
  ctx.console->Write("\n");
  return Status::OK();
}

// Each notice is posted before the record that remembers it is written, so a
// post that fails leaves the caller to be tried again by the next sweep.
// `buffer` is the sweep's one record buffer.
Status SweepRecord(const RunContext& ctx, const SweepRules& s,
                   int64_t record_number, UserFile* users, ExpiryStore* store,
                   UserRecord* buffer) {
  UserRecord& record = *buffer;
  RETURN_IF_ERROR(users->Read(record_number, &record));
  // In external mode a caller without a date slot reads as DayUnset and is
  // passed by; the sweep never hands out slots.
  int32_t expiry;
  RETURN_IF_ERROR(store->ReadExpiry(record, &expiry));
  if (record.HasAttribute(kAttrDeleted) || expiry == kDayUnset ||
      record.securityLevel() > s.maxLevel) {
    return Status::OK();
  }
  const int64_t today = ctx.today;

  if (expiry < today + s.warnDays) {
    if (TestFlag(record, s.renewFlag) != 1) {
      const MessageTemplate& warning = ctx.templates.warning;
      RETURN_IF_ERROR(PostMessage(ctx.env, ctx.settings, record.NameField(),
                                  warning, warning.blockCount));
      RETURN_IF_ERROR(ReportNotice(ctx, "Warning msg written to: ", record));
      SetFlag(&record, s.renewFlag);
    }
    RETURN_IF_ERROR(users->Write(record_number, record));
  }

  if (expiry < today && record.HasAttribute(kAttrSubscriber)) {
    const MessageTemplate& expired = ctx.templates.expired;
    RETURN_IF_ERROR(PostMessage(ctx.env, ctx.settings, record.NameField(),
                                expired, expired.blockCount));
    RETURN_IF_ERROR(ReportNotice(ctx, "Expired msg written to: ", record));
    ApplyFlagTemplates(&record, s.regFlags);
    record.set_securityLevel(s.regUserSec);
    record.set_attributes(record.attributes() &
                          static_cast<uint8_t>(~kAttrSubscriber));
    // In-record mode the date goes out with the record; external mode
    // writes the date record after it.
    if (!store->external()) {
      RETURN_IF_ERROR(store->WriteExpiry(&record, kDayExpired));
    }
    RETURN_IF_ERROR(users->Write(record_number, record));
    if (store->external()) {
      RETURN_IF_ERROR(store->WriteExpiry(&record, kDayExpired));
    }
  }
  return Status::OK();
}

Status SweepAll(const RunContext& ctx, const SweepRules& rules,
                UserFile* users, ExpiryStore* store) {
  RETURN_IF_ERROR(users->Open(ctx.env, ctx.userFilePath));
  RETURN_IF_ERROR(store->Open());
  // Record 1 is the sysop's and is never examined.
  UserRecord record;
  for (int64_t r = 2; r <= users->count(); ++r) {
    RETURN_IF_ERROR(SweepRecord(ctx, rules, r, users, store, &record));
  }
  return users->Close();
}

}  // namespace

SweepRules SweepRulesFrom(const Settings& settings) {
  SweepRules rules;
  rules.warnDays = settings.warnDays;
  rules.renewFlag = settings.renewFlag;
  rules.maxLevel = settings.maxLevel;
  rules.regUserSec = settings.regUserSec;
  rules.regFlags = settings.regFlags;
  return rules;
}

CommandOutcome ExpirySweep(const RunContext& ctx, const SweepRules& rules) {
  RETURN_IF_ERROR(RefuseDamagedBoard(ctx.env, ctx.settings, ctx.userFilePath,
                                     {.messageBase = true, .dateFile = true}));
  UserFile users;
  ExpiryStore store(ctx.env, ctx.settings);
  Status status = SweepAll(ctx, rules, &users, &store);
  Status closed_users = users.Close();
  Status closed_store = store.Close();
  RETURN_IF_ERROR(status);
  RETURN_IF_ERROR(closed_users);
  RETURN_IF_ERROR(closed_store);
  RETURN_IF_ERROR(ctx.log.WriteLogLine("Update completed"));
  ctx.Show("Update completed");
  return Status::Ended();
}

}  // namespace maint
