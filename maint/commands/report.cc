// SPDX-License-Identifier: MIT
#include "maint/commands/report.h"

#include <cerrno>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "board/calendar.h"
#include "board/file_names.h"
#include "maint/commands/report_line.h"
#include "maint/commands/report_target.h"
#include "maint/records/board_damage.h"
#include "maint/records/expiry_store.h"
#include "maint/records/user_file.h"
#include "maint/session/board_session.h"
#include "maint/sweep/sweep_decision.h"
#include "platform/first_failure.h"
#include "platform/working_directory.h"

namespace maint {

using board::UserRecord;

using board::DateParts;
using board::DateToDayNumber;
using board::kAttrDeleted;
using board::kDayUnset;

using platform::Status;

namespace {

// After this many lines on a page the screen waits for a key.
constexpr int16_t kPageLines = 22;

// The lines of a report paged on the screen, held until the whole list is
// read and the board let go: a page may stay on the screen for hours, and
// no other run waits for it.
class HeldScreen : public ReportTarget {
 public:
  Status WriteRecordLine(int64_t record_number, const UserRecord& record,
                         int32_t expiry, int32_t today,
                         int32_t grace_end) override {
    const NameSpan name = AppendReportLine(record_number, record, expiry, today,
                                           "\n", &text_, grace_end);
    lines_.push_back({name.begin, name.length, text_.size()});
    return Status::OK();
  }
  Status Close() override { return Status::OK(); }

  // Shows the lines, pausing after 22 lines and every 21 after, until the
  // sysop asks for the rest without pauses.
  Status Show(platform::Env* env, platform::Console* console) const {
    bool pausing = true;
    int16_t page_lines = 0;
    size_t line_at = 0;
    for (const Line& line : lines_) {
      console->Write(text_.substr(line_at, line.name_at - line_at));
      console->WriteUntrusted(text_.substr(line.name_at, line.name_length));
      const size_t rest = line.name_at + line.name_length;
      console->Write(text_.substr(rest, line.end - rest));
      line_at = line.end;
      if (!pausing || ++page_lines < kPageLines) continue;
      if (const int signal_number = env->PendingInterrupt()) {
        return InterruptedBy(signal_number);
      }
      console->Write("\n");
      console->Write("Press any key to continue or 'N' for continuous");
      const int key = console->WaitKey();
      if (key == 'N' || key == 'n') pausing = false;
      page_lines = 1;
      console->ClearScreen();
    }
    return Status::OK();
  }

 private:
  struct Line {
    size_t name_at, name_length;  // the stored name, shown apart
    size_t end;                   // the line ends here in text_
  };
  std::string text_;
  std::vector<Line> lines_;
};

// A file that an account which may only read the board cannot open for
// writing: the report then writes nothing.
struct WriteRefusal {
  int error = 0;  // the errno of the refused open; 0 when none was refused
  std::string path;
};

bool IsWriteRefusal(const Status& s) {
  const int e = s.error_number();
  return s.IsIOError() && (e == EACCES || e == EPERM || e == EROFS);
}

Status NoSlotFor(int64_t r, const std::string& path, int error) {
  return Status::BoardStopped(
      "cannot give user " + std::to_string(r - 1) + " a date slot: " + path +
      " cannot be written here (" + std::strerror(error) + ")");
}

class Report {
 public:
  // `short_alias`: why ALIAS.BBS cannot hand out a new slot (it holds
  // fewer records than the slots in use), or empty.
  // `held`: where a paged screen's lines go, or null.
  Report(const RunContext& ctx, BoardSession* session, UserFile* users,
         ExpiryStore* store, bool subscribers_only,
         const WriteRefusal& write_refused, std::string short_alias,
         HeldScreen* held)
      : ctx_(ctx),
        held_(held),
        session_(session),
        users_(users),
        store_(store),
        subscribers_only_(subscribers_only),
        write_refused_(write_refused),
        short_alias_(std::move(short_alias)),
        rules_(SweepRulesFrom(ctx.settings)),
        grace_listed_(ctx.settings.graceDays > 0) {}

  platform::Status List(const ReportArguments& args) {
    int64_t first = 2;
    int64_t last = users_->count();
    if (!args.name.empty()) {
      UserRecord record;
      int64_t found;
      RETURN_IF_ERROR(
          FindUserByName(users_, args.name, users_->count(), &record, &found));
      if (found == 0) {
        // Words hold no blank: a name of one word or none was typed wrong.
        const bool two_words =
            args.name.front() != ' ' && args.name.back() != ' ';
        if (!two_words) {
          return platform::Status::Usage(
              "User: " + args.name + " not found",
              platform::Status::Code::kRefused,
              "User: " + args.name +
                  " not found: give the first and the "
                  "last name, as in kestrava STATS '*' JOHN SMITH");
        }
        return platform::Status::Usage(
            "User: " + args.name + " not found",
            platform::Status::Code::kBoardStopped,
            args.name + " not found in " +
                platform::HostPathOf(ctx_.userFilePath));
      }
      first = last = found;
    }
    // A paged screen's lines go to the held screen, which outlives the
    // list; any other target is opened here.
    std::unique_ptr<ReportTarget> opened;
    if (held_ == nullptr && args.rows) {
      RETURN_IF_ERROR(OpenDataTarget(ctx_.env, ctx_.console, args.target,
                                     args.format, ReminderStages(ctx_.settings),
                                     &opened));
    } else if (held_ == nullptr) {
      RETURN_IF_ERROR(
          OpenReportTarget(ctx_.env, ctx_.console, args.target, &opened));
    }
    ReportTarget* target = held_ != nullptr ? held_ : opened.get();
    for (int64_t r = first; r <= last; ++r) {
      // Each slot given out is one unit of the change in progress.
      Status s = ListRecord(r, target);
      if (!s.ok()) return session_->CommitAfter(s);
      if (session_->ChangeIsFull() || session_->Interrupted()) {
        RETURN_IF_ERROR(session_->Commit());
        RETURN_IF_ERROR(session_->StopIfInterrupted());
      }
    }
    RETURN_IF_ERROR(session_->Commit());
    RETURN_IF_ERROR(session_->StopIfInterrupted());
    RETURN_IF_ERROR(target->Close());
    if (unslotted_ == 0) return Status::OK();
    return Status::BoardStopped(
        "cannot give user " + std::to_string(first_unslotted_ - 1) +
        (unslotted_ > 1 ? " and " + std::to_string(unslotted_ - 1) + " more"
                        : std::string()) +
        " a date slot, so the list leaves them out: " + short_alias_);
  }

 private:
  // One record buffer for the whole list.
  Status ListRecord(int64_t r, ReportTarget* target) {
    UserRecord& record = record_;
    RETURN_IF_ERROR(users_->Read(r, &record));
    if (record.HasAttribute(kAttrDeleted)) return Status::OK();
    if (store_->external() && !ExpiryStore::HasDateSlot(record) &&
        write_refused_.error != 0) {
      return NoSlotFor(r, write_refused_.path, write_refused_.error);
    }
    // Left out, and refused once the others are listed.
    if (store_->external() && !ExpiryStore::HasDateSlot(record) &&
        !short_alias_.empty()) {
      if (unslotted_++ == 0) first_unslotted_ = r;
      return Status::OK();
    }
    // A caller without a slot gets a date record holding "no date", and
    // keeps its slot from now on: the user record is written back at once.
    bool allocated = false;
    Status slotted = store_->EnsureDateSlot(&record, &allocated);
    if (IsWriteRefusal(slotted)) {
      return NoSlotFor(r, ctx_.settings.bbsDirectory + board::kAliasFileName,
                       slotted.error_number());
    }
    RETURN_IF_ERROR(slotted);
    if (allocated) {
      RETURN_IF_ERROR(store_->Store(users_, r, &record, kDayUnset));
      session_->CountUnit();
    }
    int32_t expiry;
    RETURN_IF_ERROR(store_->ReadExpiry(record, &expiry));
    if (subscribers_only_ && IsWithoutDate(expiry)) return Status::OK();
    // A member in grace is listed with the last day of grace, as the sweep
    // decides it.
    int32_t grace_end = 0;
    if (grace_listed_ && r >= kFirstSweptRecord) {
      const SweepDecision d = DecideSweep(record, expiry, ctx_.today, rules_);
      if (d.inGrace) grace_end = d.lastGraceDay;
    }
    return target->WriteRecordLine(r, record, expiry, ctx_.today, grace_end);
  }

  const RunContext& ctx_;
  HeldScreen* held_;
  BoardSession* session_;
  UserFile* users_;
  ExpiryStore* store_;
  const bool subscribers_only_;
  const WriteRefusal write_refused_;
  const std::string short_alias_;
  int64_t unslotted_ = 0;  // callers left out for want of a slot
  int64_t first_unslotted_ = 0;
  const SweepRules rules_;
  const bool grace_listed_;
  UserRecord record_;
};

// In in-record mode the report writes nothing to USERS.BBS and opens it
// for reading only. In external mode it gives callers without a date slot
// one, and opens it and the date file for writing too; where either
// refuses, it lists from files opened for reading and stops at the first
// caller who needs a slot.
Status OpenUsers(const RunContext& ctx, platform::Journal* change,
                 bool external, UserFile* users, WriteRefusal* write_refused) {
  if (!external) {
    return users->Open(ctx.env, ctx.userFilePath,
                       platform::AccessMode::kReadOnly);
  }
  Status s = users->Open(change, ctx.userFilePath);
  if (!IsWriteRefusal(s)) return s;
  *write_refused = WriteRefusal{s.error_number(), ctx.userFilePath};
  *users = UserFile(ctx.env, ctx.settings);
  return users->Open(ctx.env, ctx.userFilePath,
                     platform::AccessMode::kReadOnly);
}

Status OpenStore(const RunContext& ctx, ExpiryStore* store,
                 WriteRefusal* write_refused) {
  if (write_refused->error != 0) {
    return store->Open(platform::AccessMode::kReadOnly);
  }
  Status s = store->Open();
  if (!IsWriteRefusal(s)) return s;
  *write_refused = WriteRefusal{s.error_number(), ctx.settings.extDateFile};
  return store->Open(platform::AccessMode::kReadOnly);
}

}  // namespace

bool RowsToStandardOutput(const ReportArguments& args) {
  return args.rows && args.target == kScreenTarget;
}

platform::Status RunReport(const RunContext& ctx, const ReportArguments& args) {
  BoardSession session(ctx);
  RETURN_IF_ERROR(session.Begin());
  // An ALIAS.BBS shorter than the slots in use matters only to a caller who
  // needs a new slot: the callers who have one are listed up to there.
  std::string short_alias;
  Status damaged =
      session.RefuseDamagedBoard({.dateFile = true, .aliasFile = true});
  if (damaged.code() == Status::Code::kBoardStopped) {
    RETURN_IF_ERROR(session.RefuseDamagedBoard({.dateFile = true}));
    short_alias = damaged.message();
  } else {
    RETURN_IF_ERROR(damaged);
  }
  if (args.clearScreen && !args.rows) ctx.console->ClearScreen();
  // Only a terminal pages: a pipe or a file gets the list without pauses
  // and without the prompt, and rows are never paged.
  const bool paged =
      !args.rows && args.target == kScreenTarget && ctx.console->IsTerminal();
  HeldScreen held;
  UserFile users(ctx.env, ctx.settings);
  ExpiryStore store(ctx.env, session.journal(), ctx.settings.extDateFile,
                    ctx.settings.bbsDirectory);
  WriteRefusal write_refused;
  RETURN_IF_ERROR(OpenUsers(ctx, session.journal(), store.external(), &users,
                            &write_refused));
  platform::Status listed = OpenStore(ctx, &store, &write_refused);
  if (listed.ok()) {
    listed = Report(ctx, &session, &users, &store, args.subscribersOnly,
                    write_refused, short_alias, paged ? &held : nullptr)
                 .List(args);
  }
  Status closed = platform::FirstFailure({users.Close(), store.Close()});
  if (!listed.ok()) return listed;
  RETURN_IF_ERROR(closed);
  if (paged) {
    // Nothing is held while the sysop reads: another run goes on at once.
    RETURN_IF_ERROR(session.End());
    RETURN_IF_ERROR(held.Show(ctx.env, ctx.console));
  }
  RETURN_IF_ERROR(ctx.log.WriteLogLine("Stats report completed"));
  // Standard output holds the rows alone.
  if (!RowsToStandardOutput(args)) ctx.Show("Stats report completed");
  return Status::Ended();
}

}  // namespace maint
