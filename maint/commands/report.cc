#include "maint/commands/report.h"

#include <cerrno>
#include <cstring>
#include <memory>

#include "board/calendar.h"
#include "maint/commands/report_line.h"
#include "maint/commands/report_target.h"
#include "maint/board_inspection.h"
#include "maint/board_session.h"
#include "maint/expiry_store.h"
#include "maint/user_file.h"
#include "platform/first_failure.h"

namespace maint {

using board::DateParts;
using board::DateToDayNumber;
using board::kAttrDeleted;
using board::kDayUnset;

using platform::Status;

namespace {

// After this many lines on a page the screen waits for a key.
constexpr int16_t kPageLines = 22;

// Pauses the screen after 22 lines and every 21 after, until the sysop
// asks for the rest without pauses. The change in progress is committed
// before each wait: nothing is held while the sysop reads.
class ScreenPager {
 public:
  ScreenPager(platform::Console* console, bool pausing, BoardSession* session)
      : console_(console), pausing_(pausing), session_(session) {}

  Status AfterLine() {
    if (!pausing_) return Status::OK();
    ++page_lines_;
    if (page_lines_ < kPageLines) return Status::OK();
    RETURN_IF_ERROR(session_->Commit());
    RETURN_IF_ERROR(session_->StopIfInterrupted());
    console_->Write("\n");
    console_->Write("Press any key to continue or 'N' for continuous");
    const int key = console_->WaitKey();
    if (key == 'N' || key == 'n') pausing_ = false;
    page_lines_ = 1;
    console_->ClearScreen();
    return Status::OK();
  }

 private:
  platform::Console* console_;
  bool pausing_;
  BoardSession* session_;
  int16_t page_lines_ = 0;
};

class Report {
 public:
  // `write_refused` is 0, or the errno with which USERS.BBS refused to be
  // opened for writing.
  Report(const RunContext& ctx, BoardSession* session, UserFile* users,
         ExpiryStore* store, bool subscribers_only, int write_refused)
      : ctx_(ctx),
        session_(session),
        users_(users),
        store_(store),
        subscribers_only_(subscribers_only),
        write_refused_(write_refused) {}

  CommandOutcome List(const ReportArguments& args) {
    int64_t first = 2;
    int64_t last = users_->count();
    if (!args.name.empty()) {
      UserRecord record;
      int64_t found;
      RETURN_IF_ERROR(
          FindUserByName(users_, args.name, users_->count(), &record, &found));
      if (found == 0) {
        return CommandOutcome::Usage("User: " + args.name + " not found",
                                     platform::kExitBoardStopped);
      }
      first = last = found;
    }
    std::unique_ptr<ReportTarget> target;
    RETURN_IF_ERROR(
        OpenReportTarget(ctx_.env, ctx_.console, args.target, &target));
    // Only a terminal pages: a pipe or a file gets the list without pauses
    // and without the prompt.
    ScreenPager pager(ctx_.console,
                      args.target == kScreenTarget &&
                          ctx_.console->IsTerminal(),
                      session_);
    for (int64_t r = first; r <= last; ++r) {
      // Each slot given out is one unit of the change in progress.
      Status s = ListRecord(r, target.get(), &pager);
      if (!s.ok()) return session_->CommitAfter(s);
      if (session_->ChangeIsFull() || session_->Interrupted()) {
        RETURN_IF_ERROR(session_->Commit());
        RETURN_IF_ERROR(session_->StopIfInterrupted());
      }
    }
    RETURN_IF_ERROR(session_->Commit());
    RETURN_IF_ERROR(session_->StopIfInterrupted());
    return target->Close();
  }

 private:
  // One record buffer for the whole list.
  Status ListRecord(int64_t r, ReportTarget* target, ScreenPager* pager) {
    UserRecord& record = record_;
    RETURN_IF_ERROR(users_->Read(r, &record));
    if (record.HasAttribute(kAttrDeleted)) return Status::OK();
    if (store_->external() && !ExpiryStore::HasDateSlot(record) &&
        write_refused_ != 0) {
      return Status::BoardStopped(
          "cannot give user " + std::to_string(r - 1) +
          " a date slot: " + ctx_.userFilePath +
          " cannot be written here (" + std::strerror(write_refused_) + ")");
    }
    // A caller without a slot gets a date record holding "no date", and
    // keeps its slot from now on: the user record is written back at once.
    bool allocated = false;
    RETURN_IF_ERROR(store_->EnsureDateSlot(&record, &allocated));
    if (allocated) {
      RETURN_IF_ERROR(store_->Store(users_, r, &record, kDayUnset));
      session_->CountUnit();
    }
    int32_t expiry;
    RETURN_IF_ERROR(store_->ReadExpiry(record, &expiry));
    if (subscribers_only_ && IsWithoutDate(expiry)) return Status::OK();
    RETURN_IF_ERROR(target->WriteRecordLine(r, record, expiry, ctx_.today));
    return pager->AfterLine();
  }

  const RunContext& ctx_;
  BoardSession* session_;
  UserFile* users_;
  ExpiryStore* store_;
  const bool subscribers_only_;
  const int write_refused_;
  UserRecord record_;
};

// In in-record mode the report writes nothing to USERS.BBS and opens it
// for reading only. In external mode it gives callers without a date slot
// one, and opens it for writing too; where that is refused, it lists from
// a file opened for reading and stops at the first caller who needs a slot.
Status OpenUsers(const RunContext& ctx, platform::Env* env, bool external,
                 UserFile* users, int* write_refused) {
  if (!external) {
    return users->Open(env, ctx.userFilePath, platform::AccessMode::kReadOnly);
  }
  Status s = users->Open(env, ctx.userFilePath);
  const int e = s.error_number();
  if (!s.IsIOError() || (e != EACCES && e != EPERM && e != EROFS)) return s;
  *write_refused = e;
  *users = UserFile();
  return users->Open(env, ctx.userFilePath, platform::AccessMode::kReadOnly);
}

}  // namespace

CommandOutcome RunReport(const RunContext& ctx, const ReportArguments& args) {
  BoardSession session(ctx);
  RETURN_IF_ERROR(session.Begin());
  RETURN_IF_ERROR(RefuseDamagedBoard(ctx.env, ctx.settings, ctx.userFilePath,
                                     {.dateFile = true, .aliasFile = true}));
  if (args.clearScreen) ctx.console->ClearScreen();
  UserFile users;
  ExpiryStore store(session.journal(), ctx.settings.extDateFile,
                    ctx.settings.bbsDirectory);
  int write_refused = 0;
  RETURN_IF_ERROR(OpenUsers(ctx, session.journal(), store.external(), &users,
                            &write_refused));
  CommandOutcome listed = store.Open();
  if (listed.status().ok()) {
    listed = Report(ctx, &session, &users, &store, args.subscribersOnly,
                    write_refused)
                 .List(args);
  }
  Status closed = platform::FirstFailure({users.Close(), store.Close()});
  if (listed.usage() || !listed.status().ok()) return listed;
  RETURN_IF_ERROR(closed);
  RETURN_IF_ERROR(ctx.log.WriteLogLine("Stats report completed"));
  ctx.Show("Stats report completed");
  return Status::Ended();
}

}  // namespace maint
