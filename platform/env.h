// SPDX-License-Identifier: MIT
// The DOS services both programs use: files named by DOS paths, record files,
// text files, the printer and the clock. PosixEnv is the one real
// implementation; FakeEnv keeps files in memory for unit tests.
#ifndef PLATFORM_ENV_H_
#define PLATFORM_ENV_H_

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/status.h"

namespace platform {

// A file opened for reading and writing at byte offsets. It is opened on an
// existing file only; files that are created are WritableFiles.
class RandomAccessFile {
 public:
  virtual ~RandomAccessFile() = default;

  // Reads up to n bytes at offset into *result; fewer at the end of the file.
  virtual Status ReadAt(uint64_t offset, size_t n, std::string* result) = 0;
  // Writes all of data at offset, extending the file as needed.
  virtual Status WriteAt(uint64_t offset, const std::string& data) = 0;
  virtual Status Size(uint64_t* size) = 0;
  // Writes each piece at its offset, as WriteAt for one after the other
  // would; the pieces lie in ascending order and do not overlap. The
  // default does just that.
  struct Piece {
    uint64_t offset;
    const char* data;
    size_t size;
  };
  virtual Status WriteEach(const std::vector<Piece>& pieces) {
    for (const Piece& piece : pieces) {
      RETURN_IF_ERROR(
          WriteAt(piece.offset, std::string(piece.data, piece.size)));
    }
    return Status::OK();
  }
  // Cuts the file back to size bytes.
  virtual Status Truncate(uint64_t size) = 0;
  // Makes what was written durable: on the disk when this returns.
  virtual Status Sync() { return Status::OK(); }
  virtual Status Close() = 0;
};

// A sequential output stream: a created or appended file, or the printer.
class WritableFile {
 public:
  virtual ~WritableFile() = default;
  virtual Status Append(const std::string& data) = 0;
  // Makes what was appended durable: on the disk when this returns.
  virtual Status Sync() { return Status::OK(); }
  virtual Status Close() = 0;
};

// A kernel lock held by this process until the object is destroyed (or the
// process ends, however it ends).
class FileLock {
 public:
  virtual ~FileLock() = default;
};

struct LocalTime {
  int year = 0;    // e.g. 1991
  int month = 0;   // 1 to 12
  int day = 0;     // 1 to 31
  int hour = 0;    // 0 to 23
  int minute = 0;  // 0 to 59
  int second = 0;  // 0 to 59
  // How far local time is ahead of UTC, in seconds (negative west of it).
  int utcOffsetSeconds = 0;
};

enum class AccessMode { kReadOnly, kReadWrite };

// Which file a path names, however it is spelled: the absolute host path
// with links resolved, and the file's device and inode (0 and 0 where the
// platform has none; the host path then tells files apart).
struct FileIdentity {
  std::string hostPath;
  uint64_t device = 0;
  uint64_t inode = 0;
  bool SameFile(const FileIdentity& other) const {
    if (inode != 0 || other.inode != 0) {
      return device == other.device && inode == other.inode;
    }
    return hostPath == other.hostPath;
  }
};

// What is at a path, as LookUpFile finds it without opening it.
struct FileFacts {
  bool exists = false;    // something is there, in whatever case
  bool regular = false;   // a regular file (a link to one counts)
  bool link = false;      // the path itself is a symbolic link
  std::string kind;       // what it is when it is not a regular file
  std::string hostPath;   // where the platform found it; empty if no other
  bool readable = false;  // by this user
  bool writable = false;  // by this user
  uint64_t size = 0;      // of a regular file
  int64_t modified = 0;   // when it was last written, in ns; 0 if unknown
  // Whose it is and its permission bits (0644), where the platform tells.
  bool ownerKnown = false;
  uint32_t owner = 0;
  uint32_t group = 0;
  uint32_t permissions = 0;
};

class Env {
 public:
  virtual ~Env() = default;

  // True only for a regular file (a link to one counts): the DOS directory
  // search for a normal file.
  virtual bool FileExists(const std::string& path) = 0;

  virtual Status OpenRandomAccess(const std::string& path, AccessMode mode,
                                  std::unique_ptr<RandomAccessFile>* file) = 0;
  // Creates the file, or empties it when it exists.
  virtual Status CreateWritable(const std::string& path,
                                std::unique_ptr<WritableFile>* file) = 0;
  // Opens the file for appending; it is created when it does not exist.
  virtual Status OpenAppendable(const std::string& path,
                                std::unique_ptr<WritableFile>* file) = 0;
  virtual Status ReadWholeFile(const std::string& path,
                               std::string* contents) = 0;
  // The system's print spooler; what is appended is printed on Close.
  virtual Status OpenPrinter(const std::string& device,
                             std::unique_ptr<WritableFile>* printer) = 0;

  virtual LocalTime Now() = 0;

  // Removes a file (ENOENT when there is none).
  virtual Status RemoveFile(const std::string& path) = 0;
  // Makes the directory entries of the directory that holds `path` durable:
  // a file created or removed there stays so after a power loss.
  virtual Status SyncDirectoryOf(const std::string& path) = 0;

  // Tries once to take an exclusive lock on an existing file, without
  // waiting. With length 0 the whole file is locked (flock, which only
  // other whole-file locks see); otherwise the bytes [offset, offset +
  // length) get a write lock of the kind fcntl takes, which other programs'
  // fcntl locks see, and which closing another descriptor of the file does
  // not drop, and the whole file a flock as well, so that a program that
  // only flocks the file is kept out too. When another process holds a
  // conflicting lock of either kind, *lock is left empty and the result is
  // OK.
  virtual Status TryLockFile(const std::string& path, uint64_t offset,
                             uint64_t length,
                             std::unique_ptr<FileLock>* lock) = 0;
  // The name of the account of `uid` ("bbs"), or its number where it has
  // none; of the group of `gid` alike.
  virtual std::string AccountName(uint32_t uid) { return std::to_string(uid); }
  virtual std::string GroupName(uint32_t gid) { return std::to_string(gid); }
  // The account this run is (its effective user).
  virtual uint32_t RunAccount() { return 0; }
  // True when the account of `uid`, with the groups it belongs to, may
  // write a file of these facts (root may write any).
  virtual bool AccountMayWrite(uint32_t /*uid*/, const FileFacts& /*facts*/) {
    return true;
  }
  // Who holds a lock that TryLockFile found taken ("process 1234, kestrava
  // STATS"), or "" where that cannot be told.
  virtual std::string LockHolderOf(const std::string& /*path*/) { return ""; }

  // A pause; a signal may end it early.
  virtual void SleepForMicroseconds(int micros) = 0;

  // From the first call on, SIGINT, SIGTERM and SIGHUP no longer end the
  // program at once (a signal that is ignored stays ignored): each is held
  // for PendingInterrupt, so that a change in progress is completed first.
  virtual void HoldInterrupts() = 0;
  // The number of the first held signal, or 0.
  virtual int PendingInterrupt() = 0;

  // The length of a regular file, without opening it where the platform
  // can tell it from the directory (a failure for a missing file or a
  // directory). The default opens the file, takes its length and closes it.
  virtual Status FileSize(const std::string& path, uint64_t* size);

  // True when the directory part of the path exists (or there is none):
  // tells DOS's "path not found" from "file not found" for a file that
  // could not be opened. The default knows no directories and says true.
  virtual bool ParentDirectoryExists(const std::string& path) {
    (void)path;
    return true;
  }

  // What is at `path`: a missing file is no failure, only facts->exists
  // false. The default knows only regular files, readable and writable.
  virtual Status LookUpFile(const std::string& path, FileFacts* facts);

  // Every file beside `path` whose name is its last component but for case
  // (a board may write door32.sys where another left DOOR32.SYS), as paths
  // to open, in the order of their names; none when there is none. The
  // default knows only `path` itself.
  virtual Status FindEveryCase(const std::string& path,
                               std::vector<std::string>* paths);

  // Files created from now on get the owner and group of `path`, where the
  // run may give them (as root): a run by root on a board of another
  // account leaves no file that account cannot write. The default does
  // nothing.
  virtual void GiveNewFilesTheOwnerOf(const std::string& path) { (void)path; }

  // Which file an existing `path` is. The default knows only the path.
  virtual Status IdentifyFile(const std::string& path, FileIdentity* id);

  // Creates a new file that must not exist yet, not even as a link (a
  // link planted in its place is refused, never followed), with the
  // permissions of the existing file `mode_of` (none of others' when
  // that cannot be read). The default refuses an existing file and
  // otherwise creates it.
  virtual Status CreateExclusive(const std::string& path,
                                 const std::string& mode_of,
                                 std::unique_ptr<WritableFile>* file);

  // Renames a file in its directory, replacing nothing: a file already
  // at `to` is a failure. The default copies and removes.
  virtual Status RenameFile(const std::string& from, const std::string& to);

  // Creates a file with no name in the directory that holds `beside`,
  // readable by this user alone, that goes when it is closed or the
  // process ends, however it ends: room for bytes that need not stay in
  // memory. The default has none to give (a failure).
  virtual Status CreateTemporary(const std::string& beside,
                                 std::unique_ptr<RandomAccessFile>* file);
};

// An Env that hands every call to another one; a subclass overrides what
// it changes.
class EnvWrapper : public Env {
 public:
  explicit EnvWrapper(Env* target) : target_(target) {}
  Env* target() const { return target_; }

  bool FileExists(const std::string& path) override {
    return target_->FileExists(path);
  }
  Status OpenRandomAccess(const std::string& path, AccessMode mode,
                          std::unique_ptr<RandomAccessFile>* file) override {
    return target_->OpenRandomAccess(path, mode, file);
  }
  Status CreateWritable(const std::string& path,
                        std::unique_ptr<WritableFile>* file) override {
    return target_->CreateWritable(path, file);
  }
  Status OpenAppendable(const std::string& path,
                        std::unique_ptr<WritableFile>* file) override {
    return target_->OpenAppendable(path, file);
  }
  Status ReadWholeFile(const std::string& path,
                       std::string* contents) override {
    return target_->ReadWholeFile(path, contents);
  }
  Status OpenPrinter(const std::string& device,
                     std::unique_ptr<WritableFile>* printer) override {
    return target_->OpenPrinter(device, printer);
  }
  LocalTime Now() override { return target_->Now(); }
  Status FileSize(const std::string& path, uint64_t* size) override {
    return target_->FileSize(path, size);
  }
  bool ParentDirectoryExists(const std::string& path) override {
    return target_->ParentDirectoryExists(path);
  }
  Status RemoveFile(const std::string& path) override {
    return target_->RemoveFile(path);
  }
  Status SyncDirectoryOf(const std::string& path) override {
    return target_->SyncDirectoryOf(path);
  }
  Status TryLockFile(const std::string& path, uint64_t offset, uint64_t length,
                     std::unique_ptr<FileLock>* lock) override {
    return target_->TryLockFile(path, offset, length, lock);
  }
  std::string LockHolderOf(const std::string& path) override {
    return target_->LockHolderOf(path);
  }
  std::string AccountName(uint32_t uid) override {
    return target_->AccountName(uid);
  }
  std::string GroupName(uint32_t gid) override {
    return target_->GroupName(gid);
  }
  uint32_t RunAccount() override { return target_->RunAccount(); }
  bool AccountMayWrite(uint32_t uid, const FileFacts& facts) override {
    return target_->AccountMayWrite(uid, facts);
  }
  void SleepForMicroseconds(int micros) override {
    target_->SleepForMicroseconds(micros);
  }
  void HoldInterrupts() override { target_->HoldInterrupts(); }
  int PendingInterrupt() override { return target_->PendingInterrupt(); }
  Status LookUpFile(const std::string& path, FileFacts* facts) override {
    return target_->LookUpFile(path, facts);
  }
  Status FindEveryCase(const std::string& path,
                       std::vector<std::string>* paths) override {
    return target_->FindEveryCase(path, paths);
  }
  void GiveNewFilesTheOwnerOf(const std::string& path) override {
    target_->GiveNewFilesTheOwnerOf(path);
  }
  Status IdentifyFile(const std::string& path, FileIdentity* id) override {
    return target_->IdentifyFile(path, id);
  }
  Status CreateExclusive(const std::string& path, const std::string& mode_of,
                         std::unique_ptr<WritableFile>* file) override {
    return target_->CreateExclusive(path, mode_of, file);
  }
  Status RenameFile(const std::string& from, const std::string& to) override {
    return target_->RenameFile(from, to);
  }
  Status CreateTemporary(const std::string& beside,
                         std::unique_ptr<RandomAccessFile>* file) override {
    return target_->CreateTemporary(beside, file);
  }

 private:
  Env* target_;
};

// The process-wide POSIX environment. Never deleted.
Env* DefaultEnv();

}  // namespace platform

#endif  // PLATFORM_ENV_H_
