// SPDX-License-Identifier: MIT
// What a command holds while it works on the board: the run lock (one
// kestrava run per board at a time), the journal every write goes through,
// and the message base lock while a change posts notices.
//
// The order at a command's start: Begin takes the run lock and undoes an
// interrupted change; then the command works. Each change ends with
// Commit; notices shown and logged through Tell appear once their change
// is on the disk.
#ifndef MAINT_SESSION_BOARD_SESSION_H_
#define MAINT_SESSION_BOARD_SESSION_H_

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "board/file_names.h"
#include "board/message_base_format.h"
#include "maint/messages/message_base.h"
#include "maint/messages/message_template.h"
#include "maint/records/board_damage.h"
#include "maint/session/run_context.h"
#include "platform/env.h"
#include "platform/journal.h"
#include "platform/status.h"

namespace maint {

// A change of the sweep or the report ends after this many notices (or
// slots given out), or once it holds kChangeBytes (Journal::held_bytes:
// what it holds in memory and the hashes of what it appends, so its
// journal stays within twice that), or once its lines do: each change
// costs a dozen fsyncs, memory stays bounded. A message base holds at most
// 32,767 messages, so the all-due sweep of a full base (32,766 notices,
// 16,383 records) is one change.
inline constexpr int kUnitsPerChange = 32767;
inline constexpr size_t kChangeBytes = 4 << 20;
// A change ends once it holds kChangeBytes, or its lines do: the one
// notice past it adds a few KB, and its journal (twice what it holds, and
// its log lines as its note) must still be one that is read back.
static_assert(3 * kChangeBytes + (1 << 20) <=
                  platform::Journal::kMaxJournalBytes,
              "a full change's journal must be one that recovery reads");

// The only files a journal may put back: those a change of this program
// writes on this board.
std::vector<std::string> JournaledFiles(const Settings& settings,
                                        const std::string& user_file);
// Those of them a change only rewrites in place: the user file's records
// and the message base's totals never change its length.
std::vector<std::string> FixedLengthFiles(const Settings& settings,
                                          const std::string& user_file);

// How long a lock held elsewhere is waited for. The environment variable
// KESTRAVA_LOCK_WAIT (whole seconds) shortens it for tests.
inline constexpr int kLockWaitSeconds = 60;
int LockWaitSeconds();

// The message base lock for a run that writes nothing (kestrava --check):
// waited for up to LockWaitSeconds() without asking the holder to let go,
// `on_wait` called once before the wait. *lock stays empty when the
// holder kept it, or when there is no MSGINFO.BBS at `info_path`.
platform::Status WaitForMessageBaseLock(
    platform::Env* env, const std::string& info_path,
    const std::function<void()>& on_wait,
    std::unique_ptr<platform::FileLock>* lock);

// The failure of a run stopped by a signal once its changes were kept.
platform::Status InterruptedBy(int signal_number);

class BoardSession {
 public:
  explicit BoardSession(const RunContext& ctx);
  ~BoardSession();

  // Takes the run lock (waiting for another run, with a line on the
  // screen) and undoes a change that an earlier run left half done,
  // logging that it did. Signals are held from here on.
  platform::Status Begin();
  // In place of Begin, for --recover: applies `direction` to what is still
  // the interrupted change's (refused by Begin), reports per file and
  // removes the journal.
  platform::Status ForceRecovery(platform::Journal::Direction direction);

  // Every read and write of the board's record files goes through it.
  platform::Journal* journal() { return &journal_; }

  // The damage checks of the parts the command is about to write, before
  // its first write. The message base is read only while its lock is held
  // (a writer half way through a post is waited for, never taken for
  // damage); the lock is let go again after. They read the disk, so they
  // are refused while the change in progress holds writes.
  platform::Status RefuseDamagedBoard(const BoardParts& parts);

  // Posts a notice as part of the change in progress, taking the message
  // base lock first when the change does not hold it yet.
  platform::Status Post(const std::string& recipient,
                        const MessageTemplate& tmpl);

  // A line that tells of a notice: logged as prefix + name, shown with the
  // name's control codes as glyphs, once the change is on the disk.
  void Tell(std::string_view prefix, const std::string& name);
  // A screen line and its log line, once the change is on the disk.
  void Announce(const std::string& screen_line, const std::string& log_line);

  // One more notice or slot in the change in progress.
  void CountUnit() { ++units_; }
  // The change in progress has reached its size.
  bool ChangeIsFull() const;
  // A signal waits for the change in progress to end.
  bool Interrupted();

  // Ends the change in progress: its writes reach the files, all or none,
  // and its lines are logged; then the message base lock is let go and
  // the lines are shown, so that a screen nobody reads (a full pipe, a
  // stopped terminal) never keeps the lock or the journal held.
  platform::Status Commit();
  // After a change: the interruption when a signal came meanwhile.
  platform::Status StopIfInterrupted();
  // Drops the change in progress (nothing of it is written).
  void Discard();
  // Ends the session before the command does: the change in progress is
  // committed, then the journal closed and the run lock let go, so that a
  // command left waiting for the sysop (a paused report) holds nothing.
  // Nothing of the board may be read or written through it after.
  platform::Status End();

  // For a command that failed part way: commits the whole units the change
  // holds (each notice with the record that remembers it) and returns
  // `failure`, or the commit's own failure after it.
  platform::Status CommitAfter(const platform::Status& failure);

 private:
  platform::Status TakeLock(const std::string& path, uint64_t offset,
                            uint64_t length, const std::string& waiting,
                            const std::string& gave_up, bool request_unlock,
                            std::unique_ptr<platform::FileLock>* lock);
  // Takes the message base lock unless it is held already; `gave_up` ends
  // the line when another program keeps it.
  platform::Status LockMessageBase(const std::string& gave_up);
  platform::Status ReleaseMessageBase();
  // Under the message base lock, before a change's first notice: the whole
  // base is examined again unless it is as this run last left it.
  platform::Status RefuseChangedMessageBase();
  platform::Status RememberMessageBase();

  const RunContext* ctx_;
  platform::Journal journal_;
  MessageBaseSettings base_;
  // The change's posts: the base read once under the lock, the files kept
  // open until the change ends or the lock is let go.
  MessageBaseWriter writer_;
  std::unique_ptr<platform::FileLock> run_lock_;
  std::unique_ptr<platform::FileLock> base_lock_;
  bool made_unlock_request_ = false;
  int units_ = 0;
  // The lines of a change, held until the change ends: a sweep holds
  // thousands, so their texts lie one after another in one buffer.
  struct Lines {
    // Offsets in a change's lines, which ChangeIsFull keeps far below 4 GB.
    static constexpr uint32_t kNoName = UINT32_MAX;
    struct Line {
      uint32_t log_at, log_size;  // the log line in `text`
      // For a line told of a notice: its screen line is the log line, the
      // part from here on (the name) shown with control codes as glyphs.
      uint32_t name_at = kNoName;
      uint32_t screen_at = 0, screen_size = 0;  // otherwise: the screen line
    };
    std::string text;
    std::vector<Line> lines;

    std::string_view Log(const Line& line) const {
      return std::string_view(text).substr(line.log_at, line.log_size);
    }
    // Empty, the buffers kept for the next change.
    void Clear() {
      text.clear();
      lines.clear();
    }
  };
  Lines lines_;
  void ShowLine(const Lines::Line& line);
  std::string ChangeNote() const;
  platform::Status LogFinishedChange(const std::string& note);
  platform::Status TakeRunLock();
  // The parts of a screen line, in buffers kept from line to line.
  std::string shown_text_, shown_name_;
  // The message base as this run last saw it whole under its lock.
  bool base_known_ = false;
  MessageBaseMark base_mark_;
};

}  // namespace maint

#endif  // MAINT_SESSION_BOARD_SESSION_H_
