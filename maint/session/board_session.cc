// SPDX-License-Identifier: MIT
#include "maint/session/board_session.h"

#include <algorithm>
#include <cstdlib>

#include "board/file_names.h"
#include "board/member_file.h"
#include "board/message_base_format.h"
#include "maint/records/ledger.h"
#include "platform/coding.h"
#include "platform/cp437.h"
#include "platform/first_failure.h"

namespace maint {

using platform::Status;

namespace {

// Between two tries of a lock held elsewhere.
constexpr int kLockPollMicros = 100 * 1000;

std::string SignalName(int signal_number) {
  switch (signal_number) {
    case 1:
      return "SIGHUP";
    case 2:
      return "SIGINT";
    case 15:
      return "SIGTERM";
    default:
      return "signal " + std::to_string(signal_number);
  }
}

}  // namespace

std::vector<std::string> JournaledFiles(const Settings& settings,
                                        const std::string& user_file) {
  const std::string& dir = settings.bbsDirectory;
  std::vector<std::string> files = {user_file, dir + board::kAliasFileName,
                                    LedgerPath(settings)};
  if (!settings.extDateFile.empty()) files.push_back(settings.extDateFile);
  if (settings.host == Host::kEleBbs) {
    files.push_back(dir + board::member::kFileName);
  }
  for (const char* name : board::kMessageBaseNames) files.push_back(dir + name);
  return files;
}

std::vector<std::string> FixedLengthFiles(const Settings& settings,
                                          const std::string& user_file) {
  return {user_file, settings.bbsDirectory + kMessageInfoFileName};
}

int LockWaitSeconds() {
  // Only for tests, which cannot wait a minute for each case.
  const char* text = std::getenv("KESTRAVA_LOCK_WAIT");
  if (text == nullptr || *text == '\0') return kLockWaitSeconds;
  char* end = nullptr;
  const long seconds = std::strtol(text, &end, 10);
  if (*end != '\0' || seconds < 0 || seconds > kLockWaitSeconds) {
    return kLockWaitSeconds;
  }
  return static_cast<int>(seconds);
}

Status WaitForMessageBaseLock(platform::Env* env, const std::string& info_path,
                              const std::function<void()>& on_wait,
                              std::unique_ptr<platform::FileLock>* lock) {
  if (!env->FileExists(info_path)) return Status::OK();
  RETURN_IF_ERROR(env->TryLockFile(info_path, board::kMessageBaseLockOffset,
                                   board::kMessageBaseLockLength, lock));
  if (*lock) return Status::OK();
  on_wait();
  const int64_t pauses = int64_t{1000000} * LockWaitSeconds() / kLockPollMicros;
  for (int64_t pause = 0; pause < pauses && !*lock; ++pause) {
    env->SleepForMicroseconds(kLockPollMicros);
    RETURN_IF_ERROR(env->TryLockFile(info_path, board::kMessageBaseLockOffset,
                                     board::kMessageBaseLockLength, lock));
  }
  return Status::OK();
}

BoardSession::BoardSession(const RunContext& ctx)
    : ctx_(&ctx),
      journal_(ctx.env, ctx.settings.bbsDirectory + board::kJournalFileName,
               ctx.userFilePath),
      base_{ctx.settings.bbsDirectory, ctx.settings.sysopName,
            ctx.settings.noticeBoard},
      writer_(ctx.env, &journal_, base_) {
  // The message base as other Hudson writers write it: text, headers,
  // indexes, and the totals last; then the callers' files.
  const std::string& dir = ctx.settings.bbsDirectory;
  journal_.SetCommitOrder(
      {dir + board::kMessageBaseNames[1], dir + board::kMessageBaseNames[2],
       dir + board::kMessageBaseNames[4], dir + board::kMessageBaseNames[3],
       dir + board::kMessageBaseNames[0]});
  // Room for a full change's lines, taken from memory only as they come:
  // grown line by line they would be copied at every doubling.
  lines_.text.reserve(kChangeBytes);
  lines_.lines.reserve(kUnitsPerChange);
}

BoardSession::~BoardSession() {
  // A destructor has no one to tell; Commit and Abort report their own.
  writer_.Forget();
  journal_.Close().IgnoreError();
  ReleaseMessageBase().IgnoreError();
}

// The end of the run logs the message, as for every failure.
Status InterruptedBy(int signal_number) {
  const std::string name = SignalName(signal_number);
  return Status::Interrupted(
      signal_number, "interrupted by " + name +
                         "; every change before it is complete and kept");
}

Status BoardSession::TakeLock(const std::string& path, uint64_t offset,
                              uint64_t length, const std::string& waiting,
                              const std::string& gave_up, bool request_unlock,
                              std::unique_ptr<platform::FileLock>* lock) {
  platform::Env* env = ctx_->env;
  RETURN_IF_ERROR(env->TryLockFile(path, offset, length, lock));
  if (*lock) return Status::OK();
  if (request_unlock) {
    const std::string request =
        base_.bbsDirectory + board::kUnlockRequestFileName;
    if (!env->FileExists(request)) {
      // Never through a link planted in its place.
      std::unique_ptr<platform::WritableFile> file;
      Status s = env->CreateExclusive(request, ctx_->userFilePath, &file);
      if (s.ok()) s = file->Close();
      made_unlock_request_ = s.ok();
    }
  }
  // The holder named, where the kernel tells it: the run left waiting on
  // another terminal can then be found.
  const std::string holder = env->LockHolderOf(path);
  ctx_->Show(holder.empty() ? waiting
                            : waiting + " The lock is held by " + holder + ".");
  // The wait is counted in pauses, not read from a clock, which may stand
  // still (a clock fixed for a test) or jump.
  const int64_t pauses = int64_t{1000000} * LockWaitSeconds() / kLockPollMicros;
  for (int64_t pause = 0;; ++pause) {
    if (const int signal_number = env->PendingInterrupt()) {
      return InterruptedBy(signal_number);
    }
    if (pause >= pauses) {
      return Status::BoardStopped(
          holder.empty() ? gave_up
                         : gave_up + " (the lock is held by " + holder + ")");
    }
    env->SleepForMicroseconds(kLockPollMicros);
    RETURN_IF_ERROR(env->TryLockFile(path, offset, length, lock));
    if (*lock) return Status::OK();
  }
}

// Signals held, then the lock of one run per board.
Status BoardSession::TakeRunLock() {
  ctx_->env->HoldInterrupts();
  const std::string seconds = std::to_string(LockWaitSeconds());
  return TakeLock(
      ctx_->userFilePath, 0, 0,
      "Waiting for another run of KESTRAVA on this board to end (up to " +
          seconds + " seconds)...",
      "another run of KESTRAVA kept " + ctx_->userFilePath + " locked for " +
          seconds + " seconds; nothing was done",
      false, &run_lock_);
}

Status BoardSession::Begin() {
  RETURN_IF_ERROR(TakeRunLock());
  const std::string& dir = ctx_->settings.bbsDirectory;
  const std::string bad = dir + board::kBadJournalFileName;
  // The names as they are, links not followed: anything planted there is
  // refused, never read, followed or renamed onto.
  platform::FileFacts bad_facts;
  RETURN_IF_ERROR(ctx_->env->LookUpFile(bad, &bad_facts));
  if (bad_facts.exists && (bad_facts.link || !bad_facts.regular)) {
    return Status::BoardStopped(
        bad + " is " +
        (bad_facts.link ? std::string("a symbolic link") : bad_facts.kind) +
        ", not a journal set aside by this program; nothing is done until "
        "it is removed");
  }
  if (bad_facts.exists) {
    return Status::BoardStopped(
        bad +
        " is a damaged journal set aside by an earlier run; nothing "
        "is done until it is dealt with (see kestrava --check)");
  }
  platform::Journal::Recovery recovery = platform::Journal::Recovery::kNone;
  platform::FileFacts journal_facts;
  RETURN_IF_ERROR(
      ctx_->env->LookUpFile(journal_.journal_path(), &journal_facts));
  if (journal_facts.exists) {
    // The change may have posted: the base is put back only while no other
    // program writes it.
    RETURN_IF_ERROR(LockMessageBase("the interrupted change that " +
                                    journal_.journal_path() +
                                    " records was not undone"));
    // Only the files a change of this program writes are put back.
    const std::vector<std::string> board_files =
        JournaledFiles(ctx_->settings, ctx_->userFilePath);
    Status recovered = platform::Journal::Recover(
        ctx_->env, journal_.journal_path(), &recovery, board_files, bad,
        FixedLengthFiles(ctx_->settings, ctx_->userFilePath),
        {base_.bbsDirectory + kMessageInfoFileName},
        [this](const std::string& note) { return LogFinishedChange(note); });
    RETURN_IF_ERROR(platform::FirstFailure({recovered, ReleaseMessageBase()}));
  }
  std::string line;
  if (recovery == platform::Journal::Recovery::kFinished) {
    // Logged before the journal went; shown now, with nothing held.
    ctx_->Show(
        "Finished an interrupted change that others could already "
        "see, as " +
        journal_.journal_path() + " recorded");
  } else if (recovery == platform::Journal::Recovery::kUndone) {
    line = "Undid an interrupted change, as " + journal_.journal_path() +
           " recorded";
  } else if (recovery == platform::Journal::Recovery::kKept) {
    line = "Kept a change that was complete before its run ended, as " +
           journal_.journal_path() + " recorded";
  }
  if (!line.empty()) {
    ctx_->Show(line);
    RETURN_IF_ERROR(ctx_->log.WriteLogLine(line));
  }
  return Status::OK();
}

Status BoardSession::ForceRecovery(platform::Journal::Direction direction) {
  RETURN_IF_ERROR(TakeRunLock());
  const std::string& path = journal_.journal_path();
  RETURN_IF_ERROR(LockMessageBase("the change that " + path +
                                  " records was left as it is"));
  std::vector<std::string> report;
  Status forced = platform::Journal::Force(
      ctx_->env, path, direction,
      JournaledFiles(ctx_->settings, ctx_->userFilePath),
      FixedLengthFiles(ctx_->settings, ctx_->userFilePath), &report);
  RETURN_IF_ERROR(platform::FirstFailure({forced, ReleaseMessageBase()}));
  const std::string done =
      std::string(direction == platform::Journal::Direction::kUndo
                      ? "Undid"
                      : "Finished") +
      " the interrupted change that " + path + " recorded, as the sysop asked";
  std::vector<std::string> lines = {done};
  for (const std::string& line : report) lines.push_back("  " + line);
  for (const std::string& line : lines) ctx_->Show(line);
  std::vector<std::string_view> views(lines.begin(), lines.end());
  RETURN_IF_ERROR(ctx_->log.WriteLogLines(views));
  return ctx_->log.Sync();
}

Status BoardSession::LockMessageBase(const std::string& gave_up) {
  if (base_lock_) return Status::OK();
  const std::string info = base_.bbsDirectory + kMessageInfoFileName;
  // A base without its totals is refused by the post itself.
  if (!ctx_->env->FileExists(info)) return Status::OK();
  const std::string seconds = std::to_string(LockWaitSeconds());
  return TakeLock(
      info, board::kMessageBaseLockOffset, board::kMessageBaseLockLength,
      "The message base is in use; asked the other program to let go "
      "(" +
          std::string(board::kUnlockRequestFileName) + "), waiting up to " +
          seconds + " seconds...",
      "another program kept the message base " + info + " locked for " +
          seconds + " seconds; " + gave_up,
      true, &base_lock_);
}

Status BoardSession::RefuseDamagedBoard(const BoardParts& parts) {
  // The checks read the files as they are on the disk: held writes of a
  // change would be missed, so they come before its first.
  if (journal_.holds_writes()) {
    return Status::Failure(
        "the board's files are checked before a change writes to them");
  }
  if (parts.messageBase) {
    RETURN_IF_ERROR(LockMessageBase("no notice was posted"));
  }
  Status s = maint::RefuseDamagedBoard(ctx_->env, ctx_->settings,
                                       ctx_->userFilePath, parts);
  if (s.ok() && base_lock_) s = RememberMessageBase();
  return platform::FirstFailure({s, ReleaseMessageBase()});
}

Status BoardSession::RememberMessageBase() {
  base_known_ = false;
  RETURN_IF_ERROR(
      ReadMessageBaseMark(ctx_->env, base_.bbsDirectory, &base_mark_));
  base_known_ = true;
  return Status::OK();
}

Status BoardSession::RefuseChangedMessageBase() {
  // Another writer may have posted or deleted while the lock was let go.
  // A base as this run left it was examined whole then, and only this
  // run's own posts, which keep it whole, came after; any other is
  // examined whole again.
  MessageBaseMark now;
  RETURN_IF_ERROR(ReadMessageBaseMark(ctx_->env, base_.bbsDirectory, &now));
  if (base_known_ && now == base_mark_) return Status::OK();
  RETURN_IF_ERROR(RefuseDamagedMessageBase(ctx_->env, base_.bbsDirectory));
  base_mark_ = now;
  base_known_ = true;
  return Status::OK();
}

Status BoardSession::Post(const std::string& recipient,
                          const MessageTemplate& tmpl) {
  if (!base_lock_) {
    // What the writer knows of the base holds only while the lock it was
    // read under is held.
    writer_.Forget();
    RETURN_IF_ERROR(LockMessageBase("no notice was posted"));
    if (base_lock_) RETURN_IF_ERROR(RefuseChangedMessageBase());
  }
  return writer_.Post(recipient, tmpl);
}

void BoardSession::Tell(std::string_view prefix, const std::string& name) {
  Lines::Line line;
  line.log_at = static_cast<uint32_t>(lines_.text.size());
  line.log_size = static_cast<uint32_t>(prefix.size() + name.size());
  line.name_at = static_cast<uint32_t>(prefix.size());
  lines_.text.append(prefix).append(name);
  lines_.lines.push_back(line);
}

void BoardSession::Announce(const std::string& screen_line,
                            const std::string& log_line) {
  Lines::Line line;
  line.log_at = static_cast<uint32_t>(lines_.text.size());
  line.log_size = static_cast<uint32_t>(log_line.size());
  lines_.text += log_line;
  line.screen_at = static_cast<uint32_t>(lines_.text.size());
  line.screen_size = static_cast<uint32_t>(screen_line.size());
  lines_.text += screen_line;
  lines_.lines.push_back(line);
}

bool BoardSession::ChangeIsFull() const {
  return units_ >= kUnitsPerChange || journal_.held_bytes() >= kChangeBytes ||
         lines_.text.size() >= kChangeBytes;
}

bool BoardSession::Interrupted() { return ctx_->env->PendingInterrupt() != 0; }

Status BoardSession::ReleaseMessageBase() {
  // Once the lock is let go, other writers may post: the next post reads
  // the base again.
  writer_.Forget();
  base_lock_.reset();
  if (!made_unlock_request_) return Status::OK();
  made_unlock_request_ = false;
  return ctx_->env->RemoveFile(base_.bbsDirectory +
                               board::kUnlockRequestFileName);
}

// One write to the screen a line where the name needs no glyphs (nearly
// every line of a sweep); the same bytes as writing its parts one by one.
void BoardSession::ShowLine(const Lines::Line& line) {
  if (line.name_at == Lines::kNoName) {
    shown_text_.assign(lines_.text, line.screen_at, line.screen_size);
    shown_text_ += '\n';
    ctx_->console->Write(shown_text_);
    return;
  }
  const std::string_view log = lines_.Log(line);
  const std::string_view name = log.substr(line.name_at);
  shown_text_.assign(log.substr(0, line.name_at));
  // Shown with control codes as glyphs, such a name is shown as it is.
  if (platform::IsPrintableAscii(name)) {
    shown_text_.append(name).append(1, '\n');
    ctx_->console->Write(shown_text_);
    return;
  }
  ctx_->console->Write(shown_text_);
  shown_name_.assign(name);
  ctx_->console->WriteUntrusted(shown_name_);
  ctx_->console->Write("\n");
}

Status BoardSession::Commit() {
  // The change ends: a later one reads the base again.
  writer_.Forget();
  units_ = 0;
  // The lines are logged once the change is on the disk and before its
  // journal goes: a line is never missing for a notice that was posted.
  // A log that fails undoes the change, whose lines are then not shown.
  bool logged = false;
  // What tells of the change goes into its journal too: a change stopped
  // once others could see it is finished by the next run, which then logs
  // these lines (unless the log holds them already).
  const bool changes = journal_.holds_writes();
  if (changes) journal_.SetNote(ChangeNote());
  Status s = journal_.Commit([&]() -> Status {
    std::vector<std::string_view> log_lines;
    log_lines.reserve(lines_.lines.size());
    for (const Lines::Line& line : lines_.lines) {
      log_lines.push_back(lines_.Log(line));
    }
    RETURN_IF_ERROR(ctx_->log.WriteLogLines(log_lines));
    // On the disk before the change is marked committed, with every line
    // logged before them. A change of nothing and no line (a sweep with
    // nobody due) has nothing to keep in order: no sync.
    if (changes || !log_lines.empty()) RETURN_IF_ERROR(ctx_->log.Sync());
    logged = true;
    return Status::OK();
  });
  // Shown only once the change is kept: one undone when its journal could
  // not be emptied (its commit) is told of by its failure alone.
  const size_t shown =
      logged && journal_.last_commit_kept() ? lines_.lines.size() : 0;
  // The base as this change left it, for the next change's first notice.
  if (s.ok() && base_lock_) s = RememberMessageBase();
  if (!s.ok()) base_known_ = false;
  Status released = ReleaseMessageBase();
  // Shown with nothing held: writing to a screen may wait for ever.
  for (size_t i = 0; i < shown; ++i) ShowLine(lines_.lines[i]);
  // The next change's lines reuse the buffers, which then need not grow
  // again line by line.
  lines_.Clear();
  return platform::FirstFailure({s, released});
}

Status BoardSession::End() {
  Status committed = Commit();
  Status closed = journal_.Close();
  Status released = ReleaseMessageBase();
  run_lock_.reset();
  return platform::FirstFailure({committed, closed, released});
}

// The log's length before the change's lines, then each line (its length
// and text): names may hold any byte.
std::string BoardSession::ChangeNote() const {
  uint64_t log_size = 0;
  if (ctx_->env->FileExists(ctx_->log.path())) {
    ctx_->env->FileSize(ctx_->log.path(), &log_size).IgnoreError();
  }
  std::string note(8, '\0');
  platform::EncodeFixed64(note.data(), log_size);
  for (const Lines::Line& line : lines_.lines) {
    const std::string_view text = lines_.Log(line);
    char length[4];
    platform::EncodeFixed32(length, static_cast<uint32_t>(text.size()));
    note.append(length, 4).append(text);
  }
  return note;
}

// Logs the lines of a change that recovery finished, unless the run that
// was stopped logged them already (it was stopped after its lines were on
// the disk and before its journal was emptied), and the line that says so.
Status BoardSession::LogFinishedChange(const std::string& note) {
  std::vector<std::string> lines;
  uint64_t log_size = 0;
  if (note.size() >= 8) log_size = platform::DecodeFixed64(note.data());
  for (size_t at = 8; at + 4 <= note.size();) {
    const uint32_t n = platform::DecodeFixed32(note.data() + at);
    if (n > note.size() - at - 4) break;
    lines.emplace_back(note, at + 4, n);
    at += 4 + size_t{n};
  }
  bool logged = lines.empty();
  uint64_t now = 0;
  if (!logged && ctx_->env->FileExists(ctx_->log.path()) &&
      ctx_->env->FileSize(ctx_->log.path(), &now).ok() && now > log_size) {
    // The lines begin right after the length the note recorded.
    std::unique_ptr<platform::RandomAccessFile> log;
    std::string after;
    if (ctx_->env
            ->OpenRandomAccess(ctx_->log.path(),
                               platform::AccessMode::kReadOnly, &log)
            .ok()) {
      const uint64_t n = std::min<uint64_t>(now - log_size, 4 << 20);
      if (log->ReadAt(log_size, static_cast<size_t>(n), &after).ok()) {
        logged = after.find(lines.back()) != std::string::npos;
      }
      log->Close().IgnoreError();
    }
  }
  // Its lines as a run that was never stopped logs them, then the line
  // that says it was finished after a stop.
  if (!logged) {
    std::vector<std::string_view> views(lines.begin(), lines.end());
    RETURN_IF_ERROR(ctx_->log.WriteLogLines(views));
  }
  const std::string line =
      "Finished an interrupted change that others could "
      "already see, as " +
      journal_.journal_path() + " recorded";
  // Shown by Begin once the locks are let go: a screen may wait for ever.
  RETURN_IF_ERROR(ctx_->log.WriteLogLine(line));
  return ctx_->log.Sync();
}

Status BoardSession::StopIfInterrupted() {
  if (const int signal_number = ctx_->env->PendingInterrupt()) {
    return InterruptedBy(signal_number);
  }
  return Status::OK();
}

void BoardSession::Discard() {
  writer_.Forget();
  journal_.Discard();
  lines_.Clear();
  units_ = 0;
  ReleaseMessageBase().IgnoreError();  // the change is dropped for a failure
}

Status BoardSession::CommitAfter(const Status& failure) {
  Status committed = Commit();
  if (!failure.ok()) return failure;
  return committed;
}

}  // namespace maint
