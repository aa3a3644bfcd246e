// The one write path of the board's files: every change of a command goes
// through a Journal and reaches the files all or nothing, even when the
// program is killed or the power fails half way.
//
// A Journal is an Env. A file opened through it for random access is the
// change's view of the file: reads see what was written so far, writes are
// held in memory. Commit then makes the held writes one change:
//
//   1. the rollback journal is written (for every file touched, its length
//      and the bytes the change will overwrite) and synced, with its
//      directory entry;
//   2. the writes go to the files, which are synced;
//   3. the journal is removed, and its directory synced again.
//
// A run that finds a journal at start-up (Recover) puts the files back as
// it says before doing anything else: a change that was stopped part way
// is undone whole. A journal that is not whole was stopped while it was
// written, before any file was touched, and is only removed.
//
// A write that fails puts back what was written before it in the same way,
// from the bytes the journal holds. Writes that would leave a file's bytes
// as they are (a record written back unchanged) are dropped at Commit.
//
// Files created (CreateWritable) or appended to (OpenAppendable) are not
// part of a change; the log and a report go straight to the wrapped Env.
//
// The journal file: "KJ" 1 (a format number), then per file touched: the
// path's length (16-bit) and bytes, the file's length before the change
// (64-bit; all ones when the change does not lengthen the file, which is
// then never cut), the count of ranges (32-bit) and per range its offset (64-bit),
// length (32-bit) and the bytes it held; then the 64-bit FNV-1a hash of all
// of it. Numbers are little-endian.
#ifndef PLATFORM_JOURNAL_H_
#define PLATFORM_JOURNAL_H_

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "platform/env.h"
#include "platform/status.h"

namespace platform {

class Journal : public EnvWrapper {
 public:
  // `journal_path` is where Commit writes the rollback journal; empty for
  // none (the writes are then all or nothing only while the program runs).
  Journal(Env* target, std::string journal_path);
  ~Journal() override;

  const std::string& journal_path() const { return journal_path_; }

  Status OpenRandomAccess(const std::string& path, AccessMode mode,
                          std::unique_ptr<RandomAccessFile>* file) override;
  Status FileSize(const std::string& path, uint64_t* size) override;

  // Bytes written for the change in progress (a range written twice
  // counts twice).
  size_t held_bytes() const { return held_bytes_; }
  bool holds_writes() const { return held_bytes_ > 0; }

  // Writes what is held as one change (nothing when nothing is held).
  // `on_durable`, when given, runs once the change is on the disk and
  // before its journal is removed (the log lines that tell of it). After a
  // failure nothing of the change is left in the files, and nothing is held.
  Status Commit(const std::function<Status()>& on_durable = nullptr);
  // Drops what is held; the files stay as they are.
  void Discard();
  // Drops what is held and closes the files; the first failure wins.
  Status Close();

  enum class Recovery { kNone, kUndone, kRemoved };
  // Looks for a journal at `path` and, when there is a whole one, puts
  // every file back as it says; then removes it. With `may_put_back`, a
  // journal that names a file it refuses is refused whole: nothing is put
  // back and the journal stays.
  static Status Recover(
      Env* env, const std::string& path, Recovery* result,
      const std::function<bool(const std::string&)>& may_put_back = nullptr);

 private:
  struct Held;
  class View;

  Status Find(const std::string& path, Held** held);
  Status Refresh(Held* held);
  void DropHeld();

  std::string journal_path_;
  std::map<std::string, std::unique_ptr<Held>> files_;
  size_t held_bytes_ = 0;
};

}  // namespace platform

#endif  // PLATFORM_JOURNAL_H_
