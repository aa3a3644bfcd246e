// SPDX-License-Identifier: MIT
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <signal.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <vector>

#include "platform/dos_path.h"
#include "platform/env.h"
#include "platform/lock_holder.h"
#include "platform/mapped_copy.h"
#include "platform/write_all.h"

extern char** environ;

namespace platform {

namespace {

Status WriteAll(int fd, const std::string& data, const std::string& path) {
  const int error = platform::WriteAll(fd, data.data(), data.size());
  if (error != 0) return Status::IOError("cannot write", path, error);
  return Status::OK();
}

Status SyncDescriptor(int fd, const std::string& path) {
  while (fdatasync(fd) != 0) {
    if (errno != EINTR) return Status::IOError("cannot sync", path, errno);
  }
  return Status::OK();
}

// Closes *fd once (a second close finds -1), whatever the result.
Status CloseDescriptor(int* fd, const std::string& path) {
  const int closing = *fd;
  *fd = -1;
  if (closing >= 0 && close(closing) != 0) {
    return Status::IOError("cannot close", path, errno);
  }
  return Status::OK();
}

// The first of SIGINT, SIGTERM and SIGHUP since HoldInterrupts.
volatile std::sig_atomic_t pending_interrupt = 0;

void HoldSignal(int signal_number) {
  if (pending_interrupt == 0) pending_interrupt = signal_number;
}

class PosixFileLock : public FileLock {
 public:
  explicit PosixFileLock(int fd) : fd_(fd) {}
  ~PosixFileLock() override { close(fd_); }

 private:
  int fd_;
};

// Makes `call` (a system call on a host path, returning -1 and errno on
// failure) on the path as written and, only when that finds nothing, on the
// path searched case-blind: a path that exists as written resolves to
// itself, so the directories need not be searched.
template <typename Call>
int OnDosPath(const std::string& dos_path, Call call) {
  const std::string written = DosPathAsWritten(dos_path);
  int rc = call(written);
  if (rc >= 0 || (errno != ENOENT && errno != ENOTDIR)) return rc;
  const int first_error = errno;
  const std::string resolved = ResolveDosPath(dos_path);
  if (resolved == written) {
    errno = first_error;
    return rc;
  }
  return call(resolved);
}

// What a file that is not a regular file is, in words.
std::string FileKind(mode_t mode) {
  if (S_ISDIR(mode)) return "a directory";
  if (S_ISFIFO(mode)) return "a FIFO";
  if (S_ISCHR(mode)) return "a character device";
  if (S_ISBLK(mode)) return "a block device";
  if (S_ISSOCK(mode)) return "a socket";
  return "not a regular file";
}

Status NotRegularFile(const std::string& path, mode_t mode) {
  if (S_ISDIR(mode)) return Status::IOError("cannot open", path, EISDIR);
  return Status::IOError("cannot open", path, EINVAL,
                         FileKind(mode) + ", not a regular file");
}

// Every file is opened with O_NONBLOCK, so that a FIFO or a device in its
// place cannot hold the open up (and with O_NOCTTY, so that a terminal
// there never becomes the program's own); then only a regular file is
// kept, made blocking again. Closes `fd` when it is refused.
Status KeepRegularFile(int fd, const std::string& path) {
  struct stat st;
  if (fstat(fd, &st) != 0) {
    const int err = errno;
    close(fd);
    return Status::IOError("cannot open", path, err);
  }
  if (!S_ISREG(st.st_mode)) {
    close(fd);
    return NotRegularFile(path, st.st_mode);
  }
  const int flags = fcntl(fd, F_GETFL);
  if (flags < 0 || fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
    const int err = errno;
    close(fd);
    return Status::IOError("cannot open", path, err);
  }
  return Status::OK();
}

// The failure of an open, which O_NONBLOCK makes ENXIO for a FIFO without
// a reader: said as what the path is when it is no regular file.
Status OpenFailure(const std::string& path, int err) {
  struct stat st;
  if (OnDosPath(path,
                [&](const std::string& host) {
                  return stat(host.c_str(), &st);
                }) == 0 &&
      !S_ISREG(st.st_mode)) {
    return NotRegularFile(path, st.st_mode);
  }
  return Status::IOError("cannot open", path, err);
}

class PosixRandomAccessFile : public RandomAccessFile {
 public:
  PosixRandomAccessFile(std::string path, int fd)
      : path_(std::move(path)), fd_(fd) {}
  ~PosixRandomAccessFile() override {
    if (fd_ >= 0) close(fd_);
  }

  Status ReadAt(uint64_t offset, size_t n, std::string* result) override {
    // Every byte kept is read over, so a buffer of the right size is reused
    // as it is (read-ahead and record reads ask for the same size again).
    result->resize(n);
    size_t done = 0;
    while (done < n) {
      ssize_t got = pread(fd_, result->data() + done, n - done,
                          static_cast<off_t>(offset + done));
      if (got < 0) {
        if (errno == EINTR) continue;
        return Status::IOError("cannot read", path_, errno);
      }
      if (got == 0) break;
      done += static_cast<size_t>(got);
    }
    result->resize(done);
    return Status::OK();
  }

  Status WriteAt(uint64_t offset, const std::string& data) override {
    const Piece piece{offset, data.data(), data.size()};
    return WriteOneByOne(&piece, 1);
  }

  // Many small writes inside the file (the record of every second caller)
  // are copied through a shared mapping of the span they cover: a system
  // call each cost more than all the copying. Only their own bytes are
  // written: the mapping is the file's page cache, so another program's
  // write of a record between them stays as it is. The pieces must lie
  // within the file's length, on blocks it has (filling a hole could fail
  // for want of space, which a mapping tells only by a signal);
  // otherwise, and for a few pieces, they are written one by one. The span
  // is mapped a window at a time, so that the pages the program holds stay
  // few however large the file.
  Status WriteEach(const std::vector<Piece>& pieces) override {
    constexpr size_t kMappedPieces = 64;
    constexpr uint64_t kWindowBytes = uint64_t{1} << 20;
    if (pieces.size() < kMappedPieces) {
      return WriteOneByOne(pieces.data(), pieces.size());
    }
    struct stat st;
    const uint64_t page = static_cast<uint64_t>(sysconf(_SC_PAGESIZE));
    const uint64_t end = pieces.back().offset + pieces.back().size;
    if (fstat(fd_, &st) != 0 || end > static_cast<uint64_t>(st.st_size) ||
        static_cast<uint64_t>(st.st_blocks) * 512 <
            static_cast<uint64_t>(st.st_size)) {
      return WriteOneByOne(pieces.data(), pieces.size());
    }
    for (size_t first = 0; first < pieces.size();) {
      const uint64_t from = pieces[first].offset / page * page;
      size_t last = first + 1;
      while (last < pieces.size() &&
             pieces[last].offset + pieces[last].size - from <= kWindowBytes) {
        ++last;
      }
      const uint64_t to = pieces[last - 1].offset + pieces[last - 1].size;
      void* mapped = mmap(nullptr, to - from, PROT_READ | PROT_WRITE,
                          MAP_SHARED, fd_, static_cast<off_t>(from));
      if (mapped == MAP_FAILED) {
        RETURN_IF_ERROR(WriteOneByOne(&pieces[first], last - first));
      } else {
        const size_t copied = CopyIntoMapping(static_cast<char*>(mapped), from,
                                              &pieces[first], last - first);
        munmap(mapped, to - from);
        if (copied < last - first) {
          // A write would have said so: the disk could not read the page
          // in, or another program cut the file short since the fstat.
          return Status::IOError("cannot write", path_, EIO);
        }
      }
      first = last;
    }
    return Status::OK();
  }

  Status Sync() override { return SyncDescriptor(fd_, path_); }

  // Each piece with its own write, straight from where it lies.
  Status WriteOneByOne(const Piece* pieces, size_t count) {
    for (const Piece* piece = pieces; piece != pieces + count; ++piece) {
      const int error = platform::WriteAll(fd_, piece->data, piece->size,
                                           static_cast<int64_t>(piece->offset));
      if (error != 0) return Status::IOError("cannot write", path_, error);
    }
    return Status::OK();
  }

  Status Size(uint64_t* size) override {
    struct stat st;
    if (fstat(fd_, &st) != 0) {
      return Status::IOError("cannot read the length of", path_, errno);
    }
    *size = static_cast<uint64_t>(st.st_size);
    return Status::OK();
  }

  Status Truncate(uint64_t size) override {
    if (ftruncate(fd_, static_cast<off_t>(size)) != 0) {
      return Status::IOError("cannot truncate", path_, errno);
    }
    return Status::OK();
  }

  Status Close() override { return CloseDescriptor(&fd_, path_); }

 private:
  std::string path_;
  int fd_;
};

class PosixWritableFile : public WritableFile {
 public:
  PosixWritableFile(std::string path, int fd)
      : path_(std::move(path)), fd_(fd) {}
  ~PosixWritableFile() override {
    if (fd_ >= 0) close(fd_);
  }
  Status Append(const std::string& data) override {
    return WriteAll(fd_, data, path_);
  }
  Status Sync() override { return SyncDescriptor(fd_, path_); }
  Status Close() override { return CloseDescriptor(&fd_, path_); }

 private:
  std::string path_;
  int fd_;
};

// The report's printer: a pipe into the print spooler's `lp`, started
// without a shell so that nothing from the command line is interpreted.
class SpoolerPrinter : public WritableFile {
 public:
  SpoolerPrinter(std::string device, int fd, pid_t pid)
      : device_(std::move(device)), fd_(fd), pid_(pid) {}
  ~SpoolerPrinter() override {
    if (fd_ >= 0) {
      close(fd_);
      int status;
      waitpid(pid_, &status, 0);
    }
  }
  Status Append(const std::string& data) override {
    if (fd_ < 0) return Status::Failure("printing to " + device_ + " ended");
    Status s = WriteAll(fd_, data, device_ + " (lp)");
    // lp has gone: what it exited with says more than the broken pipe.
    if (s.error_number() == EPIPE) return Close();
    return s;
  }
  Status Close() override {
    if (fd_ < 0) return Status::OK();
    close(fd_);
    fd_ = -1;
    int status = 0;
    while (waitpid(pid_, &status, 0) < 0) {
      if (errno != EINTR) {
        return Status::IOError("cannot print to", device_ + " (lp)", errno);
      }
    }
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return Status::OK();
    const std::string how =
        WIFEXITED(status) ? "exit status " + std::to_string(WEXITSTATUS(status))
                          : "signal " + std::to_string(WTERMSIG(status));
    return Status::Failure("the lp command printing to " + device_ +
                           " failed (" + how + ")");
  }

 private:
  std::string device_;
  int fd_;
  pid_t pid_;
};

class PosixEnv : public Env {
 public:
  bool ParentDirectoryExists(const std::string& path) override {
    return DosParentExists(path);
  }

  bool FileExists(const std::string& path) override {
    struct stat st;
    return OnDosPath(path,
                     [&](const std::string& host) {
                       return stat(host.c_str(), &st);
                     }) == 0 &&
           S_ISREG(st.st_mode);
  }

  Status FileSize(const std::string& path, uint64_t* size) override {
    struct stat st;
    if (OnDosPath(path, [&](const std::string& host) {
          return stat(host.c_str(), &st);
        }) != 0) {
      return Status::IOError("cannot read the length of", path, errno);
    }
    if (S_ISDIR(st.st_mode)) {
      return Status::IOError("cannot read the length of", path, EISDIR);
    }
    if (!S_ISREG(st.st_mode)) {
      return Status::IOError("cannot read the length of", path, EINVAL,
                             FileKind(st.st_mode) + ", not a regular file");
    }
    *size = static_cast<uint64_t>(st.st_size);
    return Status::OK();
  }

  Status LookUpFile(const std::string& path, FileFacts* facts) override {
    *facts = FileFacts();
    std::string host = DosPathAsWritten(path);
    struct stat st;
    if (stat(host.c_str(), &st) != 0) {
      if (errno != ENOENT && errno != ENOTDIR) {
        return Status::IOError("cannot look up", path, errno);
      }
      host = ResolveDosPath(path);
      if (stat(host.c_str(), &st) != 0) {
        if (errno != ENOENT && errno != ENOTDIR) {
          return Status::IOError("cannot look up", path, errno);
        }
        // A link that leads nowhere is still there: a name planted so that
        // a file created through it lands elsewhere.
        for (const std::string& name : {DosPathAsWritten(path), host}) {
          if (lstat(name.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
            facts->exists = facts->link = true;
            facts->kind = "a symbolic link that leads nowhere";
            facts->hostPath = name;
            return Status::OK();
          }
        }
        return Status::OK();
      }
    }
    facts->exists = true;
    facts->regular = S_ISREG(st.st_mode);
    struct stat own;
    facts->link = lstat(host.c_str(), &own) == 0 && S_ISLNK(own.st_mode);
    if (!facts->regular) facts->kind = FileKind(st.st_mode);
    facts->hostPath = host;
    facts->readable = access(host.c_str(), R_OK) == 0;
    facts->writable = access(host.c_str(), W_OK) == 0;
    if (facts->regular) facts->size = static_cast<uint64_t>(st.st_size);
    facts->modified =
        int64_t{st.st_mtim.tv_sec} * 1000000000 + int64_t{st.st_mtim.tv_nsec};
    facts->ownerKnown = true;
    facts->owner = st.st_uid;
    facts->group = st.st_gid;
    facts->permissions = st.st_mode & 07777;
    return Status::OK();
  }

  std::string AccountName(uint32_t uid) override {
    struct passwd entry, *found = nullptr;
    char buffer[4096];
    if (getpwuid_r(uid, &entry, buffer, sizeof buffer, &found) == 0 &&
        found != nullptr) {
      return found->pw_name;
    }
    return std::to_string(uid);
  }

  std::string GroupName(uint32_t gid) override {
    struct group entry, *found = nullptr;
    char buffer[16384];
    if (getgrgid_r(gid, &entry, buffer, sizeof buffer, &found) == 0 &&
        found != nullptr) {
      return found->gr_name;
    }
    return std::to_string(gid);
  }

  uint32_t RunAccount() override { return geteuid(); }

  bool AccountMayWrite(uint32_t uid, const FileFacts& facts) override {
    if (uid == 0 || !facts.ownerKnown) return true;
    if (facts.owner == uid) return (facts.permissions & 0200) != 0;
    // The groups of an account as its login gives them.
    struct passwd entry, *found = nullptr;
    char buffer[4096];
    bool in_group = false;
    if (getpwuid_r(uid, &entry, buffer, sizeof buffer, &found) == 0 &&
        found != nullptr) {
      int count = 64;
      std::vector<gid_t> groups(count);
      if (getgrouplist(found->pw_name, found->pw_gid, groups.data(), &count) <
          0) {
        groups.resize(count);
        getgrouplist(found->pw_name, found->pw_gid, groups.data(), &count);
      }
      groups.resize(std::max(count, 0));
      in_group =
          std::find(groups.begin(), groups.end(), facts.group) != groups.end();
    }
    if (in_group) return (facts.permissions & 0020) != 0;
    return (facts.permissions & 0002) != 0;
  }

  Status FindEveryCase(const std::string& path,
                       std::vector<std::string>* paths) override {
    *paths = EverySpellingOf(path);
    return Status::OK();
  }

  Status IdentifyFile(const std::string& path, FileIdentity* id) override {
    *id = FileIdentity();
    struct stat st;
    std::string host;
    if (OnDosPath(path, [&](const std::string& h) {
          host = h;
          return stat(h.c_str(), &st);
        }) != 0) {
      return Status::IOError("cannot look up", path, errno);
    }
    char* resolved = realpath(host.c_str(), nullptr);
    if (resolved == nullptr)
      return Status::IOError("cannot look up", path, errno);
    id->hostPath = resolved;
    free(resolved);
    id->device = static_cast<uint64_t>(st.st_dev);
    id->inode = static_cast<uint64_t>(st.st_ino);
    return Status::OK();
  }

  void GiveNewFilesTheOwnerOf(const std::string& path) override {
    give_owner_ = false;
    struct stat st;
    if (geteuid() != 0 || OnDosPath(path, [&](const std::string& host) {
                            return stat(host.c_str(), &st);
                          }) != 0) {
      return;
    }
    give_owner_ = st.st_uid != 0 || st.st_gid != 0;
    owner_ = st.st_uid;
    group_ = st.st_gid;
  }

  Status CreateExclusive(const std::string& path, const std::string& mode_of,
                         std::unique_ptr<WritableFile>* file) override {
    // The new file may hold copies of the callers' records: it gets no
    // more permissions than the file they come from.
    mode_t mode = 0600;
    struct stat st;
    if (OnDosPath(mode_of, [&](const std::string& host) {
          return stat(host.c_str(), &st);
        }) == 0) {
      mode = st.st_mode & 0666;
    }
    const int flags =
        O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY;
    int fd = open(ResolveDosPath(path).c_str(), flags, mode);
    if (fd < 0) return OpenFailure(path, errno);
    // The umask may have taken bits away; it never adds any.
    if (fchmod(fd, mode) != 0 || !GiveOwner(fd)) {
      const int error = errno;
      close(fd);
      return Status::IOError("cannot create", path, error);
    }
    file->reset(new PosixWritableFile(path, fd));
    return Status::OK();
  }

  Status CreateTemporary(const std::string& beside,
                         std::unique_ptr<RandomAccessFile>* file) override {
    const std::string host = ResolveDosPath(beside);
    const size_t slash = host.rfind('/');
    const std::string dir = slash == std::string::npos ? "."
                            : slash == 0               ? "/"
                                                       : host.substr(0, slash);
    const std::string name = dir + "/(unnamed)";
    int fd = open(dir.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    // A file system without unnamed files: a name of this process's own,
    // created new (never through a link planted there) and removed at
    // once.
    static unsigned counter = 0;
    for (int tries = 0; fd < 0 && tries < 100; ++tries) {
      if (tries == 0 && errno != EOPNOTSUPP && errno != EISDIR &&
          errno != EINVAL) {
        break;
      }
      const std::string path = dir + "/.kestrava." + std::to_string(getpid()) +
                               "." + std::to_string(counter++) + ".tmp";
      fd = open(path.c_str(),
                O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY,
                0600);
      if (fd < 0) {
        if (errno == EEXIST) continue;
        break;
      }
      if (unlink(path.c_str()) != 0) {
        const int error = errno;
        close(fd);
        unlink(path.c_str());
        return Status::IOError("cannot remove", path, error);
      }
    }
    if (fd < 0) {
      return Status::IOError("cannot create a temporary file in", dir, errno);
    }
    file->reset(new PosixRandomAccessFile(name, fd));
    return Status::OK();
  }

  Status RenameFile(const std::string& from, const std::string& to) override {
    const std::string source = ResolveDosPath(from);
    const std::string target = ResolveDosPath(to);
    // Never over a file already at the target.
    if (renameat2(AT_FDCWD, source.c_str(), AT_FDCWD, target.c_str(),
                  RENAME_NOREPLACE) == 0) {
      return Status::OK();
    }
    if (errno != EINVAL && errno != ENOSYS) {
      return Status::IOError("cannot rename " + from + " to", to, errno);
    }
    // A file system without it: a second name, then the first goes.
    if (link(source.c_str(), target.c_str()) != 0) {
      return Status::IOError("cannot rename " + from + " to", to, errno);
    }
    if (unlink(source.c_str()) != 0) {
      return Status::IOError("cannot remove", from, errno);
    }
    return Status::OK();
  }

  Status OpenRandomAccess(const std::string& path, AccessMode mode,
                          std::unique_ptr<RandomAccessFile>* file) override {
    int flags = (mode == AccessMode::kReadOnly ? O_RDONLY : O_RDWR) |
                O_CLOEXEC | O_NONBLOCK | O_NOCTTY;
    int fd = OnDosPath(path, [&](const std::string& host) {
      return open(host.c_str(), flags);
    });
    if (fd < 0) return OpenFailure(path, errno);
    RETURN_IF_ERROR(KeepRegularFile(fd, path));
    file->reset(new PosixRandomAccessFile(path, fd));
    return Status::OK();
  }

  Status CreateWritable(const std::string& path,
                        std::unique_ptr<WritableFile>* file) override {
    return OpenForWriting(path, O_TRUNC, file);
  }

  Status OpenAppendable(const std::string& path,
                        std::unique_ptr<WritableFile>* file) override {
    return OpenForWriting(path, O_APPEND, file);
  }

  Status ReadWholeFile(const std::string& path,
                       std::string* contents) override {
    int fd = OnDosPath(path, [](const std::string& host) {
      return open(host.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    });
    if (fd < 0) return OpenFailure(path, errno);
    RETURN_IF_ERROR(KeepRegularFile(fd, path));
    contents->clear();
    char buffer[65536];
    for (;;) {
      ssize_t n = read(fd, buffer, sizeof buffer);
      if (n < 0) {
        if (errno == EINTR) continue;
        int err = errno;
        close(fd);
        return Status::IOError("cannot read", path, err);
      }
      if (n == 0) break;
      contents->append(buffer, static_cast<size_t>(n));
    }
    if (close(fd) != 0) return Status::IOError("cannot close", path, errno);
    return Status::OK();
  }

  Status OpenPrinter(const std::string& device,
                     std::unique_ptr<WritableFile>* printer) override {
    // A printer that is gone must not kill the program with SIGPIPE; the
    // failed write reports it instead.
    signal(SIGPIPE, SIG_IGN);
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) {
      return Status::IOError("cannot print to", device, errno);
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[0], STDIN_FILENO);
    char lp[] = "lp";
    char* argv[] = {lp, nullptr};
    pid_t pid;
    int rc = posix_spawnp(&pid, "lp", &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    close(fds[0]);
    if (rc != 0) {
      close(fds[1]);
      if (rc == ENOENT) {
        return Status::Failure("no lp command on PATH to print to " + device);
      }
      return Status::IOError("cannot print to", device + " (lp)", rc);
    }
    printer->reset(new SpoolerPrinter(device, fds[1], pid));
    return Status::OK();
  }

  LocalTime Now() override {
    // A report asks for every line: the local time of a second is worked
    // out once.
    time_t now = time(nullptr);
    if (now == last_second_) return last_time_;
    struct tm tm;
    localtime_r(&now, &tm);
    LocalTime t;
    t.year = tm.tm_year + 1900;
    t.month = tm.tm_mon + 1;
    t.day = tm.tm_mday;
    t.hour = tm.tm_hour;
    t.minute = tm.tm_min;
    t.second = tm.tm_sec;
    t.utcOffsetSeconds = static_cast<int>(tm.tm_gmtoff);
    last_second_ = now;
    last_time_ = t;
    return t;
  }

  Status RemoveFile(const std::string& path) override {
    if (OnDosPath(path, [](const std::string& host) {
          return unlink(host.c_str());
        }) != 0) {
      return Status::IOError("cannot remove", path, errno);
    }
    return Status::OK();
  }

  Status SyncDirectoryOf(const std::string& path) override {
    std::string host = ResolveDosPath(path);
    const size_t slash = host.rfind('/');
    host = slash == std::string::npos ? "." : host.substr(0, slash + 1);
    int fd = open(host.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
      return Status::IOError("cannot sync the directory of", path, errno);
    int rc;
    while ((rc = fsync(fd)) != 0 && errno == EINTR) {
    }
    const int error = errno;
    close(fd);
    if (rc != 0)
      return Status::IOError("cannot sync the directory of", path, error);
    return Status::OK();
  }

  Status TryLockFile(const std::string& path, uint64_t offset, uint64_t length,
                     std::unique_ptr<FileLock>* lock) override {
    // A write lock on bytes needs a descriptor open for writing; flock
    // takes any.
    // Without blocking: a FIFO where the file belongs is refused by the
    // command that opens it, never waited on here.
    const int flags =
        (length > 0 ? O_RDWR : O_RDONLY) | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
    int fd = OnDosPath(path, [&](const std::string& host) {
      return open(host.c_str(), flags);
    });
    if (fd < 0) return Status::IOError("cannot open", path, errno);
    int rc = 0;
    if (length > 0) {
      struct flock range = {};
      range.l_type = F_WRLCK;
      range.l_whence = SEEK_SET;
      range.l_start = static_cast<off_t>(offset);
      range.l_len = static_cast<off_t>(length);
      // An open file description's lock: unlike a process's fcntl lock it
      // stays when the program closes another descriptor of the file.
      while ((rc = fcntl(fd, F_OFD_SETLK, &range)) != 0 && errno == EINTR) {
      }
    }
    // The whole file as well for a range: the Linux builds of the MK-based
    // programs flock the whole of MSGINFO.BBS, which no fcntl lock of bytes
    // conflicts with. Both on the one descriptor, so that where flock is
    // itself made of an fcntl lock of the whole file (NFS) the two are one
    // owner's and never conflict with each other.
    if (rc == 0) {
      while ((rc = flock(fd, LOCK_EX | LOCK_NB)) != 0 && errno == EINTR) {
      }
    }
    if (rc != 0) {
      const int error = errno;
      close(fd);
      if (error == EWOULDBLOCK || error == EAGAIN || error == EACCES) {
        return Status::OK();
      }
      return Status::IOError("cannot lock", path, error);
    }
    lock->reset(new PosixFileLock(fd));
    return Status::OK();
  }

  std::string LockHolderOf(const std::string& path) override {
    struct stat st;
    if (OnDosPath(path, [&](const std::string& host) {
          return stat(host.c_str(), &st);
        }) != 0) {
      return "";
    }
    return DescribeLockHolder(st.st_dev, st.st_ino);
  }

  void SleepForMicroseconds(int micros) override {
    struct timespec ts = {micros / 1000000, (micros % 1000000) * 1000L};
    // A held signal ends the pause early, so the wait can stop.
    nanosleep(&ts, nullptr);
  }

  void HoldInterrupts() override {
    if (holding_) return;
    holding_ = true;
    struct sigaction action = {};
    action.sa_handler = HoldSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int signal_number : {SIGINT, SIGTERM, SIGHUP}) {
      struct sigaction old;
      sigaction(signal_number, nullptr, &old);
      if (old.sa_handler != SIG_IGN) sigaction(signal_number, &action, nullptr);
    }
  }

  int PendingInterrupt() override { return pending_interrupt; }

 private:
  bool holding_ = false;

  time_t last_second_ = -1;
  LocalTime last_time_;
  // The owner and group new files get (GiveNewFilesTheOwnerOf).
  bool give_owner_ = false;
  uid_t owner_ = 0;
  gid_t group_ = 0;

  bool GiveOwner(int fd) const {
    return !give_owner_ || fchown(fd, owner_, group_) == 0;
  }

  Status OpenForWriting(const std::string& path, int extra,
                        std::unique_ptr<WritableFile>* file) {
    // An existing file is opened as written when it is there as written;
    // otherwise it is searched for, and created with the name as written
    // only when it is not found in any case.
    const int flags = O_WRONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY | extra;
    int fd = open(DosPathAsWritten(path).c_str(), flags);
    bool created = false;
    if (fd < 0 && (errno == ENOENT || errno == ENOTDIR)) {
      fd = open(ResolveDosPath(path).c_str(), flags | O_CREAT | O_EXCL, 0666);
      created = fd >= 0;
      // Made by another meanwhile: opened as it is.
      if (fd < 0 && errno == EEXIST) {
        fd = open(ResolveDosPath(path).c_str(), flags);
      }
    }
    if (fd < 0) return OpenFailure(path, errno);
    RETURN_IF_ERROR(KeepRegularFile(fd, path));
    if (created && !GiveOwner(fd)) {
      const int error = errno;
      close(fd);
      return Status::IOError("cannot give the board's owner", path, error);
    }
    file->reset(new PosixWritableFile(path, fd));
    return Status::OK();
  }
};

}  // namespace

Env* DefaultEnv() {
  static Env* env = new PosixEnv;
  return env;
}

}  // namespace platform
