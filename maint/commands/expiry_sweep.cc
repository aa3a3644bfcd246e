// SPDX-License-Identifier: MIT
#include "maint/commands/expiry_sweep.h"

#include <cstdint>
#include <optional>
#include <string>

#include "board/calendar.h"
#include "board/user_record.h"
#include "maint/commands/sweep_summary.h"
#include "maint/messages/message_base.h"
#include "maint/messages/message_template.h"
#include "maint/records/board_damage.h"
#include "maint/records/expiry_store.h"
#include "maint/records/ledger.h"
#include "maint/records/user_file.h"
#include "maint/session/board_session.h"
#include "platform/first_failure.h"

namespace maint {

using board::UserRecord;

using board::kDayExpired;
using board::RecordName;

using platform::Status;

namespace {

// The notice as this caller gets it: the template itself when it holds
// no markers (no copy of it for each caller), else a copy in *filled with
// the markers replaced.
const MessageTemplate& NoticeFor(const MessageTemplate& tmpl, int32_t expiry,
                                 int32_t today, const std::string& name,
                                 int level,
                                 std::optional<MessageTemplate>* filled) {
  if (!HasMarkers(tmpl)) return tmpl;
  filled->emplace(WithMarkers(tmpl, MarkersFor(expiry, today, name, level)));
  return **filled;
}

// The ledger's line of a notice, in the same change as the notice.
Status Record(const RunContext& ctx, BoardSession* session,
              int64_t record_number, const UserRecord& record,
              const std::string& event, int32_t old_expiry,
              int32_t new_expiry) {
  Ledger ledger(ctx.settings);
  if (!ledger.on()) return Status::OK();
  LedgerEntry entry;
  entry.event = event;
  entry.recordNumber = record_number;
  entry.name = RecordName(record);
  entry.level = LevelOfSecurity(ctx.settings, record.securityLevel());
  entry.oldExpiry = old_expiry;
  entry.newExpiry = new_expiry;
  return ledger.Append(ctx.env, session->journal(), entry);
}

// Each notice and the record write that remembers it are one unit of the
// change in progress: both reach the files, or neither. The notice lines
// are shown and logged once the change is on the disk. `buffer` is the
// sweep's one record buffer.
Status SweepRecord(const RunContext& ctx, const SweepRules& s,
                   BoardSession* session, int64_t record_number,
                   UserFile* users, ExpiryStore* store, UserRecord* buffer,
                   SweepSummary* summary) {
  UserRecord& record = *buffer;
  RETURN_IF_ERROR(users->Read(record_number, &record));
  // In external mode a caller without a date slot reads as DayUnset and is
  // passed by; the sweep never hands out slots.
  int32_t expiry;
  RETURN_IF_ERROR(store->ReadExpiry(record, &expiry));
  const SweepDecision d = DecideSweep(record, expiry, ctx.today, s);
  if (d.Nothing()) return Status::OK();
  const std::string name = RecordName(record);
  // A caller on line on EleBBS would undo the change at log-off: the next
  // sweep takes the caller.
  const std::string unchangeable = users->Unchangeable(record_number, record);
  if (!unchangeable.empty()) {
    const std::string line = "Passed over: " + name + " " + unchangeable;
    session->Announce(line, line);
    return Status::OK();
  }
  SweepNotices sent;
  sent.expiry = expiry;
  std::optional<MessageTemplate> filled;
  if (d.nearDate) {
    if (d.warn) {
      const MessageTemplate& reminder = ctx.templates.ForStage(d.stageDays);
      RETURN_IF_ERROR(session->Post(
          record.NameField(), NoticeFor(reminder, expiry, ctx.today, name,
                                        record.securityLevel(), &filled)));
      // A ladder of stages names the stage; the one warning keeps its line.
      sent.stageShown = s.stages.size() > 1;
      sent.stageDays = d.stageDays;
      if (sent.stageShown) {
        session->Tell("Warning msg (" + sent.Stage() + ") written to: ", name);
      } else {
        session->Tell("Warning msg written to: ", name);
      }
      session->CountUnit();
      MarkReminded(d, s, &record);
      sent.reminded = true;
      RETURN_IF_ERROR(Record(ctx, session, record_number, record,
                             "reminded " + std::to_string(d.stageDays), expiry,
                             expiry));
    }
    RETURN_IF_ERROR(users->Write(record_number, record));
  }

  if (d.beginGrace) {
    // Without a Grace.msg the grace begins unannounced; the flag still
    // remembers it.
    const MessageTemplate& grace = ctx.templates.grace;
    if (grace.blockCount > 0) {
      RETURN_IF_ERROR(session->Post(
          record.NameField(), NoticeFor(grace, expiry, ctx.today, name,
                                        record.securityLevel(), &filled)));
      session->Tell("Grace msg written to: ", name);
      session->CountUnit();
      sent.grace = true;
    }
    MarkGrace(s, &record);
    RETURN_IF_ERROR(users->Write(record_number, record));
    RETURN_IF_ERROR(
        Record(ctx, session, record_number, record, "grace", expiry, expiry));
  }

  if (d.expire) {
    // The notice tells the level the caller drops to.
    RETURN_IF_ERROR(session->Post(
        record.NameField(), NoticeFor(ctx.templates.expired, expiry, ctx.today,
                                      name, s.regUserSec, &filled)));
    session->Tell("Expired msg written to: ", name);
    session->CountUnit();
    // The level the member held, before the security level goes back.
    RETURN_IF_ERROR(Record(ctx, session, record_number, record, "expired",
                           expiry, kDayExpired));
    TakeBackPrivileges(s, &record);
    RETURN_IF_ERROR(store->Store(users, record_number, &record, kDayExpired));
    sent.expired = true;
  }
  if (summary != nullptr && sent.any()) {
    sent.name = name;
    summary->Add(sent);
  }
  return Status::OK();
}

// The sysop's summary of every notice so far, posted in the change in
// progress: the notices and the summary that lists them reach the disk
// together, so no stop between them loses the summary or sends it twice.
Status AddSummary(const RunContext& ctx, BoardSession* session,
                  const SweepSummary& summary) {
  RETURN_IF_ERROR(session->Post(NameFieldOf(ctx.settings.sysopName),
                                summary.Notice(ctx.today)));
  session->Tell("Summary msg written to: ", ctx.settings.sysopName);
  return Status::OK();
}

// The summary as a change of its own, after a sweep whose last change was
// full (one more message might not fit the base).
Status PostSummary(const RunContext& ctx, BoardSession* session,
                   const SweepSummary& summary) {
  RETURN_IF_ERROR(AddSummary(ctx, session, summary));
  RETURN_IF_ERROR(session->Commit());
  return session->StopIfInterrupted();
}

// The change in progress ends, with the dates the store held back for it
// (after `failure`, what it holds is kept all the same). Dates that cannot
// join the change drop the whole change: a caller's record never goes to
// the disk without the date that goes with it.
Status EndChange(BoardSession* session, ExpiryStore* store,
                 const Status& failure = Status::OK()) {
  Status flushed = store->Flush();
  if (!flushed.ok()) {
    session->Discard();
    return failure.ok() ? flushed : failure;
  }
  return session->CommitAfter(failure);
}

// Commits a change every kUnitsPerChange notices; a failure keeps what
// was committed and the whole notices of the change in progress.
Status SweepAll(const RunContext& ctx, const SweepRules& rules,
                BoardSession* session, UserFile* users, ExpiryStore* store,
                SweepSummary* summary, bool* summarized) {
  // The sweep's last change (at its end, or stopped by a signal) carries
  // the summary when there is room in it.
  const auto last_change = [&]() -> Status {
    if (summary == nullptr || summary->empty() || session->ChangeIsFull()) {
      return EndChange(session, store);
    }
    Status s = AddSummary(ctx, session, *summary);
    if (!s.ok()) return EndChange(session, store, s);
    RETURN_IF_ERROR(EndChange(session, store));
    *summarized = true;
    return Status::OK();
  };
  RETURN_IF_ERROR(users->Open(session->journal(), ctx.userFilePath));
  RETURN_IF_ERROR(store->Open());
  // A sweep writes thousands of dates a change, a few to each block of the
  // date file: one write a block instead of one a date.
  store->HoldDateWrites();
  UserRecord record;
  for (int64_t r = kFirstSweptRecord; r <= users->count(); ++r) {
    Status s =
        SweepRecord(ctx, rules, session, r, users, store, &record, summary);
    if (!s.ok()) {
      // What is kept of the change goes with the summary of its notices,
      // when it can still be posted; the next run sums up the rest.
      if (summary != nullptr && !summary->empty() && !session->ChangeIsFull() &&
          AddSummary(ctx, session, *summary).ok()) {
        *summarized = true;
      }
      return EndChange(session, store, s);
    }
    if (session->Interrupted()) {
      RETURN_IF_ERROR(last_change());
      return session->StopIfInterrupted();
    }
    if (session->ChangeIsFull()) RETURN_IF_ERROR(EndChange(session, store));
  }
  RETURN_IF_ERROR(last_change());
  return session->StopIfInterrupted();
}

}  // namespace

platform::Status ExpirySweep(const RunContext& ctx, const SweepRules& rules) {
  BoardSession session(ctx);
  RETURN_IF_ERROR(session.Begin());
  RETURN_IF_ERROR(
      session.RefuseDamagedBoard({.messageBase = true, .dateFile = true}));
  UserFile users(ctx.env, ctx.settings);
  ExpiryStore store(ctx.env, session.journal(), ctx.settings.extDateFile,
                    ctx.settings.bbsDirectory);
  SweepSummary summary;
  // Without SYSOPNAME the summary would go to no one: it is not posted
  // (every run's control file problems say so).
  SweepSummary* kept = ctx.settings.summary && !ctx.settings.sysopName.empty()
                           ? &summary
                           : nullptr;
  bool summarized = false;
  Status swept =
      SweepAll(ctx, rules, &session, &users, &store, kept, &summarized);
  if (swept.ok() && !summary.empty() && !summarized) {
    swept = PostSummary(ctx, &session, summary);
  }
  RETURN_IF_ERROR(
      platform::FirstFailure({swept, users.Close(), store.Close()}));
  RETURN_IF_ERROR(ctx.log.WriteLogLine("Update completed"));
  ctx.Show("Update completed");
  return Status::Ended();
}

}  // namespace maint
