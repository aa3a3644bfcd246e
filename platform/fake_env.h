// SPDX-License-Identifier: MIT
// In-memory Env and Console for unit tests.
#ifndef PLATFORM_FAKE_ENV_H_
#define PLATFORM_FAKE_ENV_H_

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>

#include "platform/console.h"
#include "platform/env.h"

namespace platform {

// Files live in a map keyed by the path with "\" as "/" and upper-cased, so
// lookups are case-blind like the real platform.
class FakeEnv : public Env {
 public:
  static std::string Key(const std::string& path);

  void SetFile(const std::string& path, const std::string& contents) {
    files_[Key(path)] = contents;
  }
  bool HasFile(const std::string& path) const {
    return files_.count(Key(path)) != 0;
  }
  const std::string& File(const std::string& path) { return files_[Key(path)]; }

  LocalTime now;
  // What OpenPrinter's printer received, closed jobs appended.
  std::string printed;
  // Syncs of files and directories so far.
  int syncs = 0;
  // The time slept so far.
  uint64_t micros = 0;
  // What PendingInterrupt answers once HoldInterrupts was called; a test
  // sets it to play a signal.
  int pendingInterrupt = 0;
  bool holdingInterrupts = false;

  // Makes a lock on `path` look held by another process until `until`
  // microseconds have been slept (for ever by default). Any lock of the
  // file conflicts.
  void HoldLockElsewhere(const std::string& path, uint64_t until = UINT64_MAX) {
    held_elsewhere_[Key(path)] = until;
  }
  bool LockedHere(const std::string& path) const {
    return locked_here_.count(Key(path)) != 0;
  }

  bool FileExists(const std::string& path) override;
  Status OpenRandomAccess(const std::string& path, AccessMode mode,
                          std::unique_ptr<RandomAccessFile>* file) override;
  Status CreateWritable(const std::string& path,
                        std::unique_ptr<WritableFile>* file) override;
  Status OpenAppendable(const std::string& path,
                        std::unique_ptr<WritableFile>* file) override;
  Status ReadWholeFile(const std::string& path, std::string* contents) override;
  Status OpenPrinter(const std::string& device,
                     std::unique_ptr<WritableFile>* printer) override;
  LocalTime Now() override { return now; }
  Status FileSize(const std::string& path, uint64_t* size) override;
  // A directory exists when a file lies in it (or in one below it).
  bool ParentDirectoryExists(const std::string& path) override;
  Status RemoveFile(const std::string& path) override;
  // The key is the host path; a file's inode follows from it, and changes
  // each time the file is removed.
  Status IdentifyFile(const std::string& path, FileIdentity* id) override;
  // CreateExclusive is Env's own: no file of the name, then a new one
  // (the mode is not kept).
  Status RenameFile(const std::string& from, const std::string& to) override;
  // In memory, in no directory; counted in `temporaries`.
  Status CreateTemporary(const std::string& beside,
                         std::unique_ptr<RandomAccessFile>* file) override;
  // Temporary files created so far, and the bytes the open ones hold.
  int temporaries = 0;
  uint64_t temporary_bytes = 0;
  Status SyncDirectoryOf(const std::string&) override {
    ++syncs;
    return Status::OK();
  }
  Status TryLockFile(const std::string& path, uint64_t offset, uint64_t length,
                     std::unique_ptr<FileLock>* lock) override;
  void SleepForMicroseconds(int n) override { micros += n; }
  void HoldInterrupts() override { holdingInterrupts = true; }
  int PendingInterrupt() override {
    return holdingInterrupts ? pendingInterrupt : 0;
  }

 private:
  class Lock;
  std::map<std::string, std::string> files_;
  std::map<std::string, uint64_t> held_elsewhere_;
  std::multiset<std::string> locked_here_;
  std::map<std::string, uint64_t> inodes_;
  std::map<std::string, uint64_t> removals_;
};

// Records what was shown; keys come from a queue ('N' when it runs out).
class FakeConsole : public Console {
 public:
  std::string screen;
  std::string keys;
  bool terminal = true;

  void Write(const std::string& cp437) override { screen += cp437; }
  void WriteUntrusted(const std::string& cp437) override { screen += cp437; }
  void ClearScreen() override { screen += "<CLS>"; }
  void SetColor(int foreground, int background) override {
    screen += "<C" + std::to_string(foreground) + "," +
              std::to_string(background) + ">";
  }
  bool IsTerminal() override { return terminal; }
  int WaitKey() override {
    if (keys.empty()) return 'N';
    int key = static_cast<unsigned char>(keys[0]);
    keys.erase(0, 1);
    return key;
  }
};

}  // namespace platform

#endif  // PLATFORM_FAKE_ENV_H_
