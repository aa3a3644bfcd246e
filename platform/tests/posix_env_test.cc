// SPDX-License-Identifier: MIT
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "platform/cp437.h"
#include "platform/dos_path.h"
#include "platform/env.h"
#include "platform/mapped_copy.h"

namespace platform {
namespace {

class PosixEnvTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/kestrava-env-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    mkdir((dir_ + "/Board").c_str(), 0755);
    std::ofstream(dir_ + "/Board/USERS.BBS") << "x";
    std::ofstream(dir_ + "/Board/warning.msg") << "y";
    symlink((dir_ + "/Board/USERS.BBS").c_str(), (dir_ + "/link.bbs").c_str());
  }
  void TearDown() override {
    std::string command = "rm -rf '" + dir_ + "'";
    ASSERT_EQ(std::system(command.c_str()), 0);
  }
  std::string dir_;
};

TEST_F(PosixEnvTest, DosPathsAreFoundWithoutRegardToCase) {
  EXPECT_EQ(ResolveDosPath(dir_ + "\\BOARD\\users.bbs"),
            dir_ + "/Board/USERS.BBS");
  EXPECT_EQ(ResolveDosPath("C:" + dir_ + "\\board\\WARNING.MSG"),
            dir_ + "/Board/warning.msg");
  // A file that does not exist keeps the name as written.
  EXPECT_EQ(ResolveDosPath(dir_ + "\\board\\REPORT.TXT"),
            dir_ + "/Board/REPORT.TXT");
  EXPECT_EQ(ResolveDosPath(dir_ + "\\board\\\\"), dir_ + "/Board/");
  EXPECT_TRUE(DosParentExists(dir_ + "\\board\\NEW.TXT"));
  EXPECT_FALSE(DosParentExists(dir_ + "\\nodir\\NEW.TXT"));
}

// Both spellings a board may leave of one name are found, each as a path
// that opens it.
TEST_F(PosixEnvTest, EveryCaseOfANameIsFound) {
  std::ofstream(dir_ + "/Board/Users.Bbs") << "z";
  std::vector<std::string> paths;
  ASSERT_TRUE(
      DefaultEnv()->FindEveryCase(dir_ + "\\BOARD\\users.bbs", &paths).ok());
  EXPECT_EQ(paths, (std::vector<std::string>{dir_ + "/Board/USERS.BBS",
                                             dir_ + "/Board/Users.Bbs"}));
  ASSERT_TRUE(DefaultEnv()->FindEveryCase(dir_ + "/Board/none", &paths).ok());
  EXPECT_TRUE(paths.empty());
}

TEST_F(PosixEnvTest, FileExistsOnlyForRegularFiles) {
  Env* env = DefaultEnv();
  EXPECT_TRUE(env->FileExists(dir_ + "/board/Users.bbs"));
  EXPECT_TRUE(env->FileExists(dir_ + "/link.bbs"));
  EXPECT_FALSE(env->FileExists(dir_ + "/board"));
  EXPECT_FALSE(env->FileExists(dir_ + "/missing"));
  EXPECT_FALSE(env->FileExists("/dev/null"));
}

TEST_F(PosixEnvTest, RandomAccessAndErrors) {
  Env* env = DefaultEnv();
  std::unique_ptr<RandomAccessFile> file;
  ASSERT_TRUE(env->OpenRandomAccess(dir_ + "/board/users.bbs",
                                    AccessMode::kReadWrite, &file)
                  .ok());
  ASSERT_TRUE(file->WriteAt(4, "ab").ok());
  std::string bytes;
  ASSERT_TRUE(file->ReadAt(0, 10, &bytes).ok());
  EXPECT_EQ(bytes, std::string("x\0\0\0ab", 6));
  ASSERT_TRUE(file->Close().ok());

  Status s = env->OpenRandomAccess(dir_ + "/board/none.bbs",
                                   AccessMode::kReadWrite, &file);
  EXPECT_TRUE(s.IsIOError());
  EXPECT_EQ(s.error_number(), ENOENT);
  EXPECT_NE(s.message().find("none.bbs"), std::string::npos);
  s = env->OpenRandomAccess(dir_ + "/board", AccessMode::kReadWrite, &file);
  EXPECT_FALSE(s.ok());
}

// A temporary file holds what is written to it and leaves no name in
// the directory, not even while it is open.
TEST_F(PosixEnvTest, TemporaryFilesHaveNoName) {
  const auto names = [&] {
    std::vector<std::string> found;
    DIR* dir = opendir((dir_ + "/Board").c_str());
    while (dirent* entry = readdir(dir)) found.push_back(entry->d_name);
    closedir(dir);
    std::sort(found.begin(), found.end());
    return found;
  };
  const std::vector<std::string> before = names();
  std::unique_ptr<RandomAccessFile> file;
  ASSERT_TRUE(DefaultEnv()
                  ->CreateTemporary(dir_ + "\\board\\KESTRAVA.JNL", &file)
                  .ok());
  ASSERT_TRUE(file->WriteAt(0, std::string(300000, 'a') + "end").ok());
  std::string bytes;
  ASSERT_TRUE(file->ReadAt(300000, 10, &bytes).ok());
  EXPECT_EQ(bytes, "end");
  EXPECT_EQ(names(), before);
  ASSERT_TRUE(file->Close().ok());
  EXPECT_EQ(names(), before);
}

// Many pieces written at once (a record of every second caller) hold
// exactly their bytes: those between them stay as the file holds them,
// whatever another program wrote there meanwhile, in a whole file, in one
// with a hole, and past the end.
TEST_F(PosixEnvTest, WriteEachWritesOnlyThePieces) {
  Env* env = DefaultEnv();
  for (const char* shape : {"whole", "hole", "past the end"}) {
    SCOPED_TRACE(shape);
    const std::string path = dir_ + "/Board/RECORDS.BBS";
    const size_t records = 1000, size = 158;
    std::string want(records * size, 'x');
    {
      std::ofstream out(path, std::ios::binary | std::ios::trunc);
      out << want;
    }
    if (std::string(shape) == "hole") {
      ASSERT_EQ(truncate(path.c_str(), 2 * want.size()), 0);
      want.resize(2 * want.size(), '\0');
    }
    std::unique_ptr<RandomAccessFile> file;
    ASSERT_TRUE(
        env->OpenRandomAccess(path, AccessMode::kReadWrite, &file).ok());
    {
      // Another program's record, written after the file was opened.
      std::fstream other(path, std::ios::binary | std::ios::in | std::ios::out);
      other.seekp(3 * size);
      other << std::string(size, 'O');
      want.replace(3 * size, size, std::string(size, 'O'));
    }
    std::vector<std::string> bytes;
    for (size_t i = 0; i < records; i += 2) {
      bytes.push_back(std::string(size, static_cast<char>('a' + i % 26)));
    }
    if (std::string(shape) == "past the end") {
      bytes.push_back("END");
    }
    std::vector<RandomAccessFile::Piece> pieces;
    for (size_t i = 0; i < bytes.size(); ++i) {
      const uint64_t at = i < records / 2 ? 2 * i * size : want.size() + 10;
      pieces.push_back({at, bytes[i].data(), bytes[i].size()});
      if (want.size() < at + bytes[i].size()) {
        want.resize(at + bytes[i].size(), '\0');
      }
      want.replace(at, bytes[i].size(), bytes[i]);
    }
    ASSERT_TRUE(file->WriteEach(pieces).ok());
    ASSERT_TRUE(file->Close().ok());
    std::string got;
    ASSERT_TRUE(env->ReadWholeFile(path, &got).ok());
    EXPECT_TRUE(got == want)
        << got.size() << " bytes, " << want.size() << " wanted";
  }
}

// A file another program cuts short after it was mapped: the copy into the
// page past the new end stops with a count, where a plain copy dies of
// SIGBUS; the program's own handling of SIGBUS is as it was afterwards.
TEST_F(PosixEnvTest, ACopyIntoAMappingCutShortStopsInsteadOfDying) {
  const std::string path = dir_ + "/Board/MAPPED.BBS";
  const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
  {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << std::string(2 * page, 'x');
  }
  const int fd = open(path.c_str(), O_RDWR);
  ASSERT_GE(fd, 0);
  void* mapped =
      mmap(nullptr, 2 * page, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  ASSERT_NE(mapped, MAP_FAILED);
  ASSERT_EQ(ftruncate(fd, static_cast<off_t>(page)), 0);
  struct sigaction before = {};
  sigaction(SIGBUS, nullptr, &before);

  const std::string first(10, 'a'), second(10, 'b'), third(10, 'c');
  const std::vector<RandomAccessFile::Piece> pieces = {
      {0, first.data(), first.size()},
      {page + 100, second.data(), second.size()},
      {page + 200, third.data(), third.size()}};
  EXPECT_EQ(CopyIntoMapping(static_cast<char*>(mapped), 0, pieces.data(), 3),
            1u);
  EXPECT_EQ(CopyIntoMapping(static_cast<char*>(mapped), 0, pieces.data(), 1),
            1u);

  struct sigaction after = {};
  sigaction(SIGBUS, nullptr, &after);
  EXPECT_EQ(after.sa_handler, before.sa_handler);
  munmap(mapped, 2 * page);
  close(fd);
  std::string got;
  ASSERT_TRUE(DefaultEnv()->ReadWholeFile(path, &got).ok());
  EXPECT_EQ(got, "aaaaaaaaaa" + std::string(page - 10, 'x'));
}

// A lock of bytes conflicts with another program's fcntl lock of those
// bytes and with its flock of the whole file; a whole-file lock only with
// a flock. Locks of another open file of this process conflict the same
// way as another process's.
TEST_F(PosixEnvTest, ByteLocksAlsoFlockTheWholeFile) {
  Env* env = DefaultEnv();
  const std::string path = dir_ + "/Board/USERS.BBS";
  struct Holder {
    const char* what;
    bool flocks;
  } holders[] = {{"flock", true}, {"fcntl of byte 407", false}};
  for (const Holder& h : holders) {
    SCOPED_TRACE(h.what);
    const int fd = open(path.c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    if (h.flocks) {
      ASSERT_EQ(flock(fd, LOCK_EX), 0);
    } else {
      struct flock range = {};
      range.l_type = F_WRLCK;
      range.l_whence = SEEK_SET;
      range.l_start = 407;
      range.l_len = 1;
      ASSERT_EQ(fcntl(fd, F_OFD_SETLK, &range), 0);
    }
    std::unique_ptr<FileLock> lock;
    ASSERT_TRUE(env->TryLockFile(path, 406, 2, &lock).ok());
    EXPECT_EQ(lock, nullptr);
    ASSERT_TRUE(env->TryLockFile(path, 0, 0, &lock).ok());
    EXPECT_EQ(lock == nullptr, h.flocks);
    lock.reset();
    close(fd);
    ASSERT_TRUE(env->TryLockFile(path, 406, 2, &lock).ok());
    EXPECT_NE(lock, nullptr);
  }
}

// A path that exists as written is used as it is; one that exists in
// another case is still found, and a file to append to or empty is never
// created beside one that exists in another case.
TEST_F(PosixEnvTest, ExistingFilesInAnyCaseAreUsedNotDoubled) {
  Env* env = DefaultEnv();
  uint64_t size = 0;
  ASSERT_TRUE(env->FileSize(dir_ + "\\board\\users.bbs", &size).ok());
  EXPECT_EQ(size, 1u);
  EXPECT_EQ(env->FileSize(dir_ + "/board", &size).error_number(), EISDIR);
  EXPECT_EQ(env->FileSize(dir_ + "/board/none", &size).error_number(), ENOENT);

  std::unique_ptr<WritableFile> file;
  ASSERT_TRUE(env->OpenAppendable(dir_ + "/BOARD/Warning.MSG", &file).ok());
  ASSERT_TRUE(file->Append("z").ok());
  ASSERT_TRUE(file->Close().ok());
  ASSERT_TRUE(env->CreateWritable(dir_ + "/board/NEW.TXT", &file).ok());
  ASSERT_TRUE(file->Close().ok());
  std::string contents;
  ASSERT_TRUE(env->ReadWholeFile(dir_ + "/Board/warning.msg", &contents).ok());
  EXPECT_EQ(contents, "yz");
  EXPECT_NE(access((dir_ + "/Board/Warning.MSG").c_str(), F_OK), 0);
  EXPECT_EQ(access((dir_ + "/Board/NEW.TXT").c_str(), F_OK), 0);
}

// A FIFO (with or without a reader) or a device where a file belongs is
// refused at once by every way of opening a file, and nothing is created.
TEST_F(PosixEnvTest, OnlyRegularFilesAreOpened) {
  Env* env = DefaultEnv();
  const std::string fifo = dir_ + "/Board/KESTRAVA.LOG";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
  symlink("/dev/zero", (dir_ + "/Board/MSGINFO.BBS").c_str());
  struct Case {
    std::string path;
    std::string kind;
  } cases[] = {{dir_ + "\\board\\kestrava.log", "a FIFO"},
               {dir_ + "/Board/MSGINFO.BBS", "a character device"},
               {"/dev/null", "a character device"}};
  for (const Case& c : cases) {
    const std::string expected =
        "cannot open " + c.path + ": " + c.kind + ", not a regular file";
    std::unique_ptr<RandomAccessFile> random;
    std::unique_ptr<WritableFile> writable;
    std::string contents;
    for (AccessMode mode : {AccessMode::kReadOnly, AccessMode::kReadWrite}) {
      Status s = env->OpenRandomAccess(c.path, mode, &random);
      EXPECT_EQ(s.message(), expected);
      EXPECT_TRUE(s.IsIOError());
    }
    EXPECT_EQ(env->OpenAppendable(c.path, &writable).message(), expected);
    EXPECT_EQ(env->CreateWritable(c.path, &writable).message(), expected);
    EXPECT_EQ(env->ReadWholeFile(c.path, &contents).message(), expected);
    uint64_t size;
    EXPECT_FALSE(env->FileSize(c.path, &size).ok());
  }
  struct stat st;
  ASSERT_EQ(stat(fifo.c_str(), &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode));
  EXPECT_NE(stat((dir_ + "/board/kestrava.log").c_str(), &st), 0);
}

TEST(Cp437, GlyphsForControlCodes) {
  EXPECT_EQ(Cp437ToUtf8("\xDA\xC4\xBF"), "\u250C\u2500\u2510");
  EXPECT_EQ(Cp437ToUtf8("A\x1b["), "A\x1b[");
  EXPECT_EQ(Cp437ToUtf8Glyphs("A\x01\x1b\x7f\x82"),
            "A\u263A\u2190\u2302\u00E9");
}

}  // namespace
}  // namespace platform
