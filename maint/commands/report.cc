#include "maint/commands/report.h"

#include <memory>

#include "board/calendar.h"
#include "maint/commands/report_line.h"
#include "maint/commands/report_target.h"
#include "maint/expiry_store.h"
#include "maint/startup.h"
#include "maint/user_file.h"

namespace maint {

using board::DateParts;
using board::DateToDayNumber;
using board::kAttrDeleted;
using board::kDayUnset;

using platform::Status;

namespace {

// After this many lines on a page the screen waits for a key.
constexpr int16_t kPageLines = 22;

struct ReportArguments {
  std::string target;
  std::string name;  // empty for the whole list
  bool clearScreen = false;
};

bool BeginsWithStar(const std::string& word) {
  return !word.empty() && word[0] == '*';
}

// Word 2 is the target or a "*" word; the user name follows the "*" word,
// in words 3 and 4 or in words 4 and 5.
ReportArguments ParseReportArguments(const CommandWords& words) {
  const auto& w = words.word;
  ReportArguments args;
  if (BeginsWithStar(w[2])) args.name = w[3] + " " + w[4];
  if (BeginsWithStar(w[3])) args.name = w[4] + " " + w[5];
  if (w[2].empty() || BeginsWithStar(w[2])) {
    args.target = kScreenTarget;
    args.clearScreen = true;
  } else {
    args.target = w[2];
  }
  return args;
}

// Pauses the screen after 22 lines and every 21 after, until the sysop
// asks for the rest without pauses.
class ScreenPager {
 public:
  ScreenPager(platform::Console* console, bool pausing)
      : console_(console), pausing_(pausing) {}

  void AfterLine() {
    if (!pausing_) return;
    ++pageLines_;
    if (pageLines_ < kPageLines) return;
    console_->Write("\n");
    console_->Write("Press any key to continue or 'N' for continuous");
    const int key = console_->WaitKey();
    if (key == 'N' || key == 'n') pausing_ = false;
    pageLines_ = 1;
    console_->ClearScreen();
  }

 private:
  platform::Console* console_;
  bool pausing_;
  int16_t pageLines_ = 0;
};

class Report {
 public:
  Report(RunContext* ctx, UserFile* users, ExpiryStore* store)
      : ctx_(ctx),
        users_(users),
        store_(store),
        subscribersOnly_(ctx->words.word[1] == "STATSSUBONLY") {}

  Status List(const ReportArguments& args) {
    int64_t first = 2;
    int64_t last = users_->count();
    if (!args.name.empty()) {
      UserRecord record;
      int64_t found;
      RETURN_IF_ERROR(
          FindUserByName(users_, args.name, users_->count(), &record, &found));
      if (found == 0) {
        return AbortWithUsage(ctx_, "User: " + args.name + " not found");
      }
      first = last = found;
    }
    std::unique_ptr<ReportTarget> target;
    RETURN_IF_ERROR(
        OpenReportTarget(ctx_->env, ctx_->console, args.target, &target));
    ScreenPager pager(ctx_->console, args.target == kScreenTarget);
    for (int64_t r = first; r <= last; ++r) {
      RETURN_IF_ERROR(ListRecord(r, target.get(), &pager));
    }
    return target->Close();
  }

 private:
  // One record buffer for the whole list.
  Status ListRecord(int64_t r, ReportTarget* target, ScreenPager* pager) {
    UserRecord& record = record_;
    RETURN_IF_ERROR(users_->Read(r, &record));
    if (record.HasAttribute(kAttrDeleted)) return Status::OK();
    if (store_->external() && !ExpiryStore::HasDateSlot(record)) {
      // The caller gets a date record holding "no date", and keeps its slot
      // from now on: the user record is written back at once.
      RETURN_IF_ERROR(store_->AllocateDateSlot(&record));
      RETURN_IF_ERROR(store_->WriteExpiry(&record, kDayUnset));
      RETURN_IF_ERROR(users_->Write(r, record));
    }
    int32_t expiry;
    RETURN_IF_ERROR(store_->ReadExpiry(record, &expiry));
    if (subscribersOnly_ && IsWithoutDate(expiry)) return Status::OK();
    RETURN_IF_ERROR(target->WriteRecordLine(r, record, expiry, Today()));
    pager->AfterLine();
    return Status::OK();
  }

  // Today's DayNumber from the clock as each line is written; worked out
  // anew only when the date has changed.
  int32_t Today() {
    const platform::LocalTime now = ctx_->env->Now();
    if (now.year != clock_.year || now.month != clock_.month ||
        now.day != clock_.day) {
      clock_ = now;
      DateParts parts;
      parts.month = now.month;
      parts.day = now.day;
      parts.year = now.year;
      DateToDayNumber(parts, &today_);
    }
    return today_;
  }

  RunContext* ctx_;
  UserFile* users_;
  ExpiryStore* store_;
  const bool subscribersOnly_;
  UserRecord record_;
  platform::LocalTime clock_;
  int32_t today_ = 0;
};

}  // namespace

Status RunReport(RunContext* ctx) {
  const ReportArguments args = ParseReportArguments(ctx->words);
  if (args.clearScreen) ctx->console->ClearScreen();
  UserFile users;
  RETURN_IF_ERROR(users.Open(ctx->env, ctx->userFilePath));
  ExpiryStore store(ctx->env, ctx->settings);
  Status s = store.Open();
  if (s.ok()) s = Report(ctx, &users, &store).List(args);
  Status users_closed = users.Close();
  Status store_closed = store.Close();
  RETURN_IF_ERROR(s);  // also the end after "User: ... not found"
  RETURN_IF_ERROR(users_closed);
  RETURN_IF_ERROR(store_closed);
  RETURN_IF_ERROR(ctx->log.WriteLogLine("Stats report completed"));
  ctx->Show("Stats report completed");
  return Status::Ended();
}

}  // namespace maint
