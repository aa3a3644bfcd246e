#include "maint/commands/expiry_sweep.h"

#include <cstdint>

#include "board/calendar.h"
#include "board/user_record.h"
#include "maint/board_damage.h"
#include "maint/board_session.h"
#include "maint/expiry_store.h"
#include "maint/messages/message_base.h"
#include "maint/user_file.h"
#include "platform/first_failure.h"

namespace maint {

using board::ApplyFlagTemplates;
using board::RecordName;
using board::SetFlag;
using board::kAttrSubscriber;
using board::kDayExpired;

using platform::Status;

namespace {

// Each notice and the record write that remembers it are one unit of the
// change in progress: both reach the files, or neither. The notice lines
// are shown and logged once the change is on the disk. `buffer` is the
// sweep's one record buffer.
Status SweepRecord(const RunContext& ctx, const SweepRules& s,
                   BoardSession* session, int64_t record_number,
                   UserFile* users, ExpiryStore* store, UserRecord* buffer) {
  UserRecord& record = *buffer;
  RETURN_IF_ERROR(users->Read(record_number, &record));
  // In external mode a caller without a date slot reads as DayUnset and is
  // passed by; the sweep never hands out slots.
  int32_t expiry;
  RETURN_IF_ERROR(store->ReadExpiry(record, &expiry));
  const SweepDecision d = DecideSweep(record, expiry, ctx.today, s);
  if (d.nearDate) {
    if (d.warn) {
      RETURN_IF_ERROR(session->Post(record.NameField(), ctx.templates.warning));
      session->Tell("Warning msg written to: ", RecordName(record));
      session->CountUnit();
      SetFlag(&record, s.renewFlag);
    }
    RETURN_IF_ERROR(users->Write(record_number, record));
  }

  if (d.expire) {
    RETURN_IF_ERROR(session->Post(record.NameField(), ctx.templates.expired));
    session->Tell("Expired msg written to: ", RecordName(record));
    session->CountUnit();
    ApplyFlagTemplates(&record, s.regFlags);
    record.set_securityLevel(s.regUserSec);
    record.set_attributes(record.attributes() &
                          static_cast<uint8_t>(~kAttrSubscriber));
    RETURN_IF_ERROR(store->Store(users, record_number, &record, kDayExpired));
  }
  return Status::OK();
}

// Commits a change every kUnitsPerChange notices; a failure keeps what
// was committed and the whole notices of the change in progress.
Status SweepAll(const RunContext& ctx, const SweepRules& rules,
                BoardSession* session, UserFile* users, ExpiryStore* store) {
  RETURN_IF_ERROR(users->Open(session->journal(), ctx.userFilePath));
  RETURN_IF_ERROR(store->Open());
  UserRecord record;
  for (int64_t r = kFirstSweptRecord; r <= users->count(); ++r) {
    Status s = SweepRecord(ctx, rules, session, r, users, store, &record);
    if (!s.ok()) return session->CommitAfter(s);
    if (session->ChangeIsFull() || session->Interrupted()) {
      RETURN_IF_ERROR(session->Commit());
      RETURN_IF_ERROR(session->StopIfInterrupted());
    }
  }
  RETURN_IF_ERROR(session->Commit());
  return session->StopIfInterrupted();
}

}  // namespace

CommandOutcome ExpirySweep(const RunContext& ctx, const SweepRules& rules) {
  BoardSession session(ctx);
  RETURN_IF_ERROR(session.Begin());
  RETURN_IF_ERROR(RefuseDamagedBoard(ctx.env, ctx.settings, ctx.userFilePath,
                                     {.messageBase = true, .dateFile = true}));
  UserFile users;
  ExpiryStore store(session.journal(), ctx.settings.extDateFile,
                    ctx.settings.bbsDirectory);
  RETURN_IF_ERROR(platform::FirstFailure(
      {SweepAll(ctx, rules, &session, &users, &store), users.Close(),
       store.Close()}));
  RETURN_IF_ERROR(ctx.log.WriteLogLine("Update completed"));
  ctx.Show("Update completed");
  return Status::Ended();
}

}  // namespace maint
