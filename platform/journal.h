// SPDX-License-Identifier: MIT
// The one write path of the board's files: every change of a command goes
// through a Journal and reaches the files all or nothing, even when the
// program is killed or the power fails half way.
//
// A Journal is no file system: a caller is given both the plain Env (for
// templates, the log, the clock and every file no change writes) and the
// Journal, and opens a file it writes through the Journal (OpenHeld), which
// hands out the change's view of the file: reads see what was written so
// far, writes are held until Commit (in memory; what a file grows by, once
// past 256 KB, in an unnamed file beside the journal: it needs no old bytes
// in the journal, only a hash of each 256 bytes, since an undo cuts the
// file back, so memory stays bounded whatever a change appends). Reads of
// a file the change holds go through it as well (HeldSize, ReadHeld); the
// Env beneath sees only what is on the disk until Commit, and code that
// reads the board's files through it (the damage checks) runs before a
// change's first write.
// A change begins with its first held write; Commit makes the held writes
// one change, in named phases (phase() tells which is under way):
//
//   kWriteJournal  the rollback journal is created (never through a link,
//                  with the permissions of the board's user file): for
//                  every file touched, which file it is, its lengths
//                  before and after, the bytes the change overwrites and
//                  writes, and a hash of what it appends;
//   kSyncJournal   the journal and its directory entry are synced;
//   kWriteFiles    file by file in the commit order, the writes (many
//                  small ones through one shared mapping), each file
//                  synced before the next is written (the message
//                  base's text first and its totals last, as other Hudson
//                  writers do, so a base cut short reads as before);
//   kTell          the lines that tell of the change are made durable;
//   kMarkCommitted the journal is emptied and synced: an empty journal is
//                  the commit mark, and from here the change is kept
//                  whatever happens;
//   kRemove        the emptied journal is removed (its directory is not
//                  synced for it: what a power loss can bring back is the
//                  empty journal, removed by the next run without a word).
//
// A run that finds a journal at start-up (Recover) puts the files back
// as it says when it has no commit mark, but only what is still as the
// change left it: a file that another program has written since is never
// cut or written over; the journal is then kept and the run refused.
// A change none of whose bytes any file holds was stopped before its
// first write, and its journal is only removed; so is a journal that is
// not whole (stopped while written: cut short, a sector of it never
// written), unless what of it can be read is found in the files. One that
// breaks any rule of its format, or asks for what no change of this
// program does, is set aside, never applied.
//
// Files created or appended to (the log, a report, a new ledger) are not
// part of a change: they are written through the plain Env.
//
// The journal file (numbers little-endian; "the hash" is Hash64 of
// platform/coding.h):
//   "KJ", format 4, the journal's length up to and with its hash (64-bit),
//     the hash of those 11 bytes;
//   per file: the path as opened (16-bit length, bytes), the resolved
//     host path (the same), device and inode (64-bit each), the length
//     before and after the change (64-bit each), the count of ranges
//     (32-bit), and per range in ascending order: offset (64-bit), length
//     (32-bit), how many of its bytes lay inside the old length (32-bit),
//     those bytes as they were and as the change writes them, and the
//     hash of each 256 bytes of the rest (what the change appends; the
//     last hash of a range may cover fewer);
//   the hash of all the above.
// Once the files are synced the journal is emptied: that is its commit.
// The releases before appended a commit mark first ("KJOK" and that hash
// again, synced) and emptied the journal after it; a journal that ends
// with a whole mark is still kept as committed.
// Format 3, which the release before wrote, is the same with the 64-bit
// FNV-1a hash in place of Hash64; it is still recovered.
#ifndef PLATFORM_JOURNAL_H_
#define PLATFORM_JOURNAL_H_

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/env.h"
#include "platform/status.h"

namespace platform {

class Journal {
 public:
  // The longest journal that is read; a change writes far less.
  static constexpr uint64_t kMaxJournalBytes = uint64_t{16} << 20;
  // The most a change lengthens one file.
  static constexpr uint64_t kMaxGrowth = uint64_t{64} << 20;
  // The longest file a change writes (the host's files stay far below it:
  // a full message base's text is 16 MB): a journal naming a longer one,
  // or a length near 2^64, is no journal of this program's.
  static constexpr uint64_t kMaxFileBytes = uint64_t{1} << 32;
  // The most files one change writes (a board has a few dozen at most): a
  // journal that names more is no journal of this program's, and one
  // crafted with many thousands costs no minutes of checking them pairwise.
  static constexpr size_t kMaxFiles = 64;

  enum class Phase {
    kIdle,
    kWriteJournal,
    kSyncJournal,
    kWriteFiles,
    kTell,
    kMarkCommitted,
    kRemove,
  };

  // The change's files are those of `env`, which Commit also writes the
  // journal to. `journal_path` is where Commit writes the rollback
  // journal; empty for none (the writes are then all or nothing only while
  // the program runs). The journal gets the permissions of `mode_of`.
  Journal(Env* env, std::string journal_path, std::string mode_of = "");
  ~Journal();
  Journal(const Journal&) = delete;
  Journal& operator=(const Journal&) = delete;

  const std::string& journal_path() const { return journal_path_; }

  // The change in progress. It begins with its first held write and ends
  // at Commit or Discard; the files opened for it stay open for the next
  // change until Close.
  //
  // Opens an existing file as the change's view of it, for reading and
  // writing: reads see what the change has written so far, writes are held
  // until Commit. The file cannot be cut. Every opening of one path shares
  // the change's writes.
  Status OpenHeld(const std::string& path,
                  std::unique_ptr<RandomAccessFile>* file);
  // The length of `path` as the change sees it: with its held writes when
  // the change holds the file, otherwise the file's own length.
  Status HeldSize(const std::string& path, uint64_t* size);
  // Up to n bytes of `path` at `offset` as the change sees them (a file the
  // change does not hold is read as it is, read-only, and closed again).
  Status ReadHeld(const std::string& path, uint64_t offset, size_t n,
                  std::string* bytes);
  // Whether the change in progress holds writes for `path` (as spelled).
  // The Env beneath knows nothing of them: such a file is read through the
  // change.
  bool Holds(const std::string& path) const;

  // What the change in progress holds in memory (each byte once, however
  // often written), and 8 bytes for each 256 it holds in an unnamed file
  // (their hashes in the journal): its journal holds at most twice this,
  // and a few hundred bytes a file.
  size_t held_bytes() const { return held_bytes_; }
  // Whether the change in progress holds any write (appends held out of
  // memory too).
  bool holds_writes() const;

  // Files are written in this order at Commit (by path as opened); the
  // others after them.
  // Kept in the journal of every commit from now on (what tells of the
  // change: a finished change is told of from it); Recover hands it back.
  void SetNote(std::string note) { note_ = std::move(note); }

  void SetCommitOrder(std::vector<std::string> paths) {
    commit_order_ = std::move(paths);
  }
  Phase phase() const { return phase_; }

  // Writes what is held as one change (nothing when nothing is held).
  // `on_durable`, when given, runs once the change is on the disk and
  // before it is marked committed (the log lines that tell of it, made
  // durable); when it fails the change is undone. After a failure nothing
  // of the change is left in the files, and nothing is held; except when
  // only the journal's removal failed: the change is then complete and
  // kept, and the next run confirms it.
  Status Commit(const std::function<Status()>& on_durable = nullptr);
  // Whether the last Commit's change is kept: its commit mark synced (or
  // nothing to journal), even when the journal's removal failed after it.
  // Only then may anything tell of the change.
  bool last_commit_kept() const { return kept_; }
  // Drops what is held; the files stay as they are.
  void Discard();
  // Drops what is held and closes the files; the first failure wins.
  Status Close();

  enum class Recovery {
    kNone,      // no journal
    kUndone,    // an interrupted change was put back
    kKept,      // the change was complete (committed); its journal removed
    kRemoved,   // the journal was cut short while written; only removed
    kFinished,  // an interrupted change others may have read or built on
                // was finished from the journal
  };
  // Looks for a journal at `path` and deals with it as the header says.
  // `board_files` are the only files it may put back, found by identity
  // (a path spelled differently to the same file is that file); an empty
  // list allows the paths as recorded. A journal that names another file,
  // or a file another program has changed since, is refused whole
  // (exit 3): nothing is put back and the journal stays. A journal that
  // breaks a rule of the format is renamed `bad_path` (when given) and
  // refused.
  // `fixed_length` are the board files a change only rewrites in place
  // (a journal that lengthens one is refused as damaged). `visible` are
  // the files through which the change is visible to other programs (the
  // message base's totals): an interrupted change that another program
  // has built on (appended after it, or rewritten one of them from what
  // the change left there) is finished from the journal, keeping that
  // program's work; one nothing was built on is undone.
  // `on_finished` is handed what the change's SetNote kept, once the files hold
  // the whole change and before the journal goes (a failure keeps the journal).
  static Status Recover(
      Env* env, const std::string& path, Recovery* result,
      const std::vector<std::string>& board_files = {},
      const std::string& bad_path = "",
      const std::vector<std::string>& fixed_length = {},
      const std::vector<std::string>& visible = {},
      const std::function<Status(const std::string&)>& on_finished = nullptr);

  // What Recover would do with the journal at `path`, found without
  // changing anything (for the board check).
  struct Verdict {
    enum Kind {
      kNone,          // no journal
      kCutShort,      // stopped while written: only removed
      kCommitted,     // a complete change: kept, the journal removed
      kUndo,          // an interrupted change, still as it left the files
      kFinish,        // an interrupted change others may have read or
                      // built on: finished from the journal
      kNotThisBoard,  // names a file that is none of the board's
      kChangedSince,  // another program changed a file since
      kBad,           // breaks a rule of the format
      kPlanted,       // not a regular file: a link, directory, FIFO, device
    } kind = kNone;
    std::string file;    // the file concerned, for the refusals
    std::string detail;  // what was found in it
  };
  static Status Examine(Env* env, const std::string& path,
                        const std::vector<std::string>& board_files,
                        Verdict* verdict,
                        const std::vector<std::string>& fixed_length = {},
                        const std::vector<std::string>& visible = {});

  // The sysop's way out of a refused recovery: applies one direction to
  // every file the journal names that is still the change's (undo puts its
  // old bytes back, finish writes the rest of its new bytes), leaves each
  // file another program has changed as it is, says per file in `report`
  // what was done, and removes the journal. A journal that breaks a rule
  // or names another board's files is refused as Recover refuses it.
  enum class Direction { kUndo, kFinish };
  static Status Force(Env* env, const std::string& path, Direction direction,
                      const std::vector<std::string>& board_files,
                      const std::vector<std::string>& fixed_length,
                      std::vector<std::string>* report);

  // Removes a journal so that a power loss cannot bring it back: emptied
  // and synced, removed, its directory synced.
  static Status RemoveDurably(Env* env, const std::string& path);

 private:
  struct Held;
  class View;

  // The steps of Commit, in their order.
  struct CommitRun;
  Status EncodeChange(CommitRun* run);
  Status WriteJournal(CommitRun* run);
  Status WriteFiles(CommitRun* run);
  Status MarkCommitted(CommitRun* run);
  Status RemoveCommittedJournal();
  // A failed commit: abandoned before any file was touched, or undone.
  Status Abandon(const Status& failure);
  Status Undo(CommitRun* run, const Status& failure);
  Status PutBackWritten(const CommitRun& run, size_t files_written);

  Env* target() const { return env_; }
  Status Find(const std::string& path, Held** held);
  Status Refresh(Held* held);
  void DropHeld();

  Env* const env_;
  std::string journal_path_;
  std::string mode_of_;
  std::vector<std::string> commit_order_;
  Phase phase_ = Phase::kIdle;
  bool kept_ = false;
  std::string note_;
  std::map<std::string, std::unique_ptr<Held>> files_;
  size_t held_bytes_ = 0;
};

}  // namespace platform

#endif  // PLATFORM_JOURNAL_H_
