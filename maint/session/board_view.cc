// SPDX-License-Identifier: MIT
#include "maint/session/board_view.h"

#include "board/calendar.h"
#include "board/file_names.h"
#include "maint/config/control_file.h"
#include "maint/config/data_formats.h"
#include "maint/records/expiry_store.h"
#include "maint/records/user_file.h"
#include "maint/session/board_session.h"
#include "maint/sweep/sweep_decision.h"
#include "platform/first_failure.h"

namespace maint {

using platform::Status;

// Loads the board's callers for views that only read, and judges from a loaded caller whether the
// membership is paid. Both loaders read the control file first, since the user file's path comes
// from it, and check that the file is there before opening it. ReadBoardView joins each record
// with its expiry and the sweep's grace decision, so IsPaidNow needs no file. The view is filled
// in place: after a failure it may hold only some callers.
Status ReadBoardView(platform::Env* env, BoardView* view) {
  Settings& settings = view->settings;
  RETURN_IF_ERROR(ReadBoardControlFile(env, &settings));
  const std::string user_path = settings.bbsDirectory + board::kUserFileName;
  RETURN_IF_ERROR(RequireBoardFile(env, user_path));
  if (!settings.extDateFile.empty()) {
    RETURN_IF_ERROR(RequireBoardFile(env, settings.extDateFile));
  }
  view->journalPath = settings.bbsDirectory + board::kJournalFileName;
  view->interrupted = env->FileExists(view->journalPath);
  view->today = board::TodayDayNumber(env);
  const SweepRules rules = SweepRulesFrom(settings);
  UserFile users(env, settings);
  ExpiryStore store(env, settings.extDateFile, settings.bbsDirectory);
  // The lambda catches the early returns, so both files are closed below whatever fails in
  // between.
  Status read = [&]() -> Status {
    RETURN_IF_ERROR(
        users.Open(env, user_path, platform::AccessMode::kReadOnly));
    RETURN_IF_ERROR(store.Open(platform::AccessMode::kReadOnly));
    CallerState caller;
    for (int64_t r = kFirstSweptRecord; r <= users.count(); ++r) {
      RETURN_IF_ERROR(users.Read(r, &caller.record));
      if (caller.record.HasAttribute(board::kAttrDeleted)) continue;
      RETURN_IF_ERROR(store.ReadExpiry(caller.record, &caller.expiry));
      caller.recordNumber = r;
      // The same caller object serves every record; without this reset a grace day would carry
      // over to the next caller.
      caller.graceEnd = 0;
      if (settings.graceDays > 0) {
        const SweepDecision d =
            DecideSweep(caller.record, caller.expiry, view->today, rules);
        if (d.inGrace) caller.graceEnd = d.lastGraceDay;
      }
      view->callers.push_back(caller);
    }
    return Status::OK();
  }();
  return platform::FirstFailure({read, users.Close(), store.Close()});
}

bool IsPaidNow(const CallerState& caller, int32_t today) {
  if (caller.graceEnd != 0 || caller.expiry == board::kDayPermanent) {
    return true;
  }
  // The expiry day itself still counts: with today 1000, a date of 1000 is paid and 999 is not,
  // unless graceEnd is set.
  return caller.expiry > board::kDayExpired &&
         caller.expiry < board::kDayPermanent && caller.expiry >= today;
}

Status ShowCallerNames(platform::Env* env, platform::Console* console) {
  Settings settings;
  RETURN_IF_ERROR(ReadBoardControlFile(env, &settings));
  const std::string user_path = settings.bbsDirectory + board::kUserFileName;
  RETURN_IF_ERROR(RequireBoardFile(env, user_path));
  UserFile users(env, settings);
  std::string out;
  Status read = [&]() -> Status {
    RETURN_IF_ERROR(
        users.Open(env, user_path, platform::AccessMode::kReadOnly));
    board::UserRecord record;
    // Starts at record 1, unlike ReadBoardView, which starts at kFirstSweptRecord.
    for (int64_t r = 1; r <= users.count(); ++r) {
      RETURN_IF_ERROR(users.Read(r, &record));
      if (record.HasAttribute(board::kAttrDeleted)) continue;
      out += NameUtf8(board::RecordName(record)) + "\n";
    }
    return Status::OK();
  }();
  // Returning before the write means a failed read or close prints no partial list.
  RETURN_IF_ERROR(platform::FirstFailure({read, users.Close()}));
  console->WriteData(out);
  return Status::OK();
}

}  // namespace maint
