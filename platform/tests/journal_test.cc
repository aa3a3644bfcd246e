#include "platform/journal.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/fake_env.h"
#include "platform/fault_injection_env.h"

namespace platform {
namespace {

constexpr char kJournal[] = "C:\\BBS\\KESTRAVA.JNL";
constexpr char kFile[] = "C:\\BBS\\DATA.BBS";

Status Write(Env* env, uint64_t offset, const std::string& data) {
  std::unique_ptr<RandomAccessFile> f;
  RETURN_IF_ERROR(env->OpenRandomAccess(kFile, AccessMode::kReadWrite, &f));
  RETURN_IF_ERROR(f->WriteAt(offset, data));
  return f->Close();
}

std::string Read(Env* env, uint64_t offset, size_t n) {
  std::unique_ptr<RandomAccessFile> f;
  EXPECT_TRUE(env->OpenRandomAccess(kFile, AccessMode::kReadWrite, &f).ok());
  std::string out;
  EXPECT_TRUE(f->ReadAt(offset, n, &out).ok());
  return out;
}

// Reads see what is held, in any order of overlapping and touching
// writes, and past the file's end; nothing reaches the file before Commit.
TEST(Journal, ReadsSeeHeldWritesAndCommitWritesThem) {
  FakeEnv env;
  env.SetFile(kFile, "0123456789");
  Journal journal(&env, kJournal);
  ASSERT_TRUE(Write(&journal, 2, "ab").ok());
  ASSERT_TRUE(Write(&journal, 8, "WXYZ").ok());   // past the end
  ASSERT_TRUE(Write(&journal, 3, "cdefg").ok());  // joins the first
  ASSERT_TRUE(Write(&journal, 14, "!").ok());     // leaves a gap
  ASSERT_TRUE(Write(&journal, 7, "h").ok());      // joins all of them
  EXPECT_EQ(env.File(kFile), "0123456789");
  const std::string want = std::string("01acdefhWXYZ") + '\0' + '\0' + "!";
  EXPECT_EQ(Read(&journal, 0, 100), want);
  EXPECT_EQ(Read(&journal, 5, 4), want.substr(5, 4));
  uint64_t size;
  ASSERT_TRUE(journal.FileSize(kFile, &size).ok());
  EXPECT_EQ(size, want.size());
  const int syncs = env.syncs;
  ASSERT_TRUE(journal.Commit().ok());
  EXPECT_EQ(env.File(kFile), want);
  EXPECT_FALSE(env.HasFile(kJournal));
  // The journal, its directory, the file, the commit mark, the emptied
  // journal, and the directory once more after the journal is removed.
  EXPECT_EQ(env.syncs - syncs, 6);
}

TEST(Journal, WritesThatChangeNothingAreDropped) {
  FakeEnv env;
  env.SetFile(kFile, "0123456789");
  Journal journal(&env, kJournal);
  ASSERT_TRUE(Write(&journal, 2, "234").ok());
  const int syncs = env.syncs;
  ASSERT_TRUE(journal.Commit().ok());
  EXPECT_EQ(env.syncs, syncs);  // no journal, no sync
  EXPECT_EQ(env.File(kFile), "0123456789");
}

// A crash at every write of a commit: Recover puts the file back whole, or
// finds the change complete; a journal that is not whole is only removed.
TEST(Journal, RecoverUndoesAChangeStoppedAtAnyWrite) {
  const std::string before = "0123456789";
  const std::string after = "01ab456789XY";
  for (int w = 1;; ++w) {
    SCOPED_TRACE("crash at write " + std::to_string(w));
    FakeEnv env;
    env.SetFile(kFile, before);
    FaultInjectionEnv crashing(&env);
    crashing.CrashAtWrite(w);
    {
      Journal journal(&crashing, kJournal);
      ASSERT_TRUE(Write(&journal, 2, "ab").ok());
      ASSERT_TRUE(Write(&journal, 10, "XY").ok());
      journal.Commit();
    }
    if (!crashing.crashed()) {
      EXPECT_EQ(env.File(kFile), after);
      break;
    }
    Journal::Recovery recovery;
    ASSERT_TRUE(Journal::Recover(&env, kJournal, &recovery).ok());
    EXPECT_FALSE(env.HasFile(kJournal));
    const std::string& now = env.File(kFile);
    EXPECT_TRUE(now == before || now == after) << now;
    if (recovery == Journal::Recovery::kUndone) {
      EXPECT_EQ(now, before);
    }
  }
}

// Between changes another program may append to a file (a message base
// whose lock was let go): the next change sees the file as it is now, and
// neither writes over what was appended nor cuts it off when undone.
TEST(Journal, NextChangeSeesWhatAnotherWriterAppended) {
  FakeEnv env;
  env.SetFile(kFile, "0123");
  Journal journal(&env, kJournal);
  ASSERT_TRUE(Write(&journal, 4, "ab").ok());
  ASSERT_TRUE(journal.Commit().ok());
  env.SetFile(kFile, "0123abOTHER");
  uint64_t size = 0;
  ASSERT_TRUE(journal.FileSize(kFile, &size).ok());
  EXPECT_EQ(size, 11u);
  EXPECT_EQ(Read(&journal, 0, 100), "0123abOTHER");
  ASSERT_TRUE(Write(&journal, 11, "cd").ok());
  ASSERT_TRUE(journal.Commit().ok());
  EXPECT_EQ(env.File(kFile), "0123abOTHERcd");
}

// Writes "ab" at `offset` of kFile as one change through an Env that
// crashes at its write'th write; *crashed says whether it came to that.
bool CrashAtWriteOfCommit(FakeEnv* env, int write, uint64_t offset,
                          bool* crashed) {
  FaultInjectionEnv crashing(env);
  crashing.CrashAtWrite(write);
  Journal journal(&crashing, kJournal);
  if (!Write(&journal, offset, "ab").ok()) return false;
  journal.Commit();
  *crashed = crashing.crashed();
  return true;
}

// A journal is put back only into the files the caller names as its own:
// one that names any other file (one planted in the board's directory) is
// refused, and neither that file nor the journal is touched.
TEST(Journal, RecoverPutsBackOnlyTheFilesItMay) {
  bool tried = false;
  for (int w = 1; w < 10; ++w) {
    FakeEnv env;
    env.SetFile(kFile, "0123456789");
    bool came_to_it = false;
    ASSERT_TRUE(CrashAtWriteOfCommit(&env, w, 2, &came_to_it));
    if (!came_to_it) break;
    // Only a change stopped before its commit mark is undone.
    if (!env.HasFile(kJournal) || env.File(kJournal).empty() ||
        env.File(kFile) == "0123456789" ||
        env.File(kJournal).find("KJOK") != std::string::npos) {
      continue;
    }
    tried = true;
    const std::string crashed = env.File(kFile);
    const std::string journal_bytes = env.File(kJournal);
    Journal::Recovery recovery;
    const Status refused = Journal::Recover(&env, kJournal, &recovery,
                                            {"C:\\BBS\\OTHER.BBS"});
    EXPECT_FALSE(refused.ok());
    EXPECT_EQ(env.File(kFile), crashed);
    EXPECT_EQ(env.File(kJournal), journal_bytes);
    ASSERT_TRUE(Journal::Recover(&env, kJournal, &recovery, {kFile}).ok());
    EXPECT_EQ(recovery, Journal::Recovery::kUndone);
    EXPECT_EQ(env.File(kFile), "0123456789");
  }
  EXPECT_TRUE(tried);
}

// A change that does not lengthen a file never cuts it when undone:
// records another program appended after the crash (a caller the board
// added to USERS.BBS) stay.
TEST(Journal, RecoverKeepsWhatWasAppendedToAFileTheChangeDidNotLengthen) {
  bool tried = false;
  for (int w = 1; w < 10; ++w) {
    FakeEnv env;
    env.SetFile(kFile, "0123456789");
    bool came_to_it = false;
    ASSERT_TRUE(CrashAtWriteOfCommit(&env, w, 8, &came_to_it));
    if (!came_to_it) break;
    // Only a change stopped before its commit mark is undone.
    if (!env.HasFile(kJournal) || env.File(kJournal).empty() ||
        env.File(kFile) == "0123456789" ||
        env.File(kJournal).find("KJOK") != std::string::npos) {
      continue;
    }
    tried = true;
    env.SetFile(kFile, env.File(kFile) + "NEW");
    Journal::Recovery recovery;
    ASSERT_TRUE(Journal::Recover(&env, kJournal, &recovery).ok());
    EXPECT_EQ(recovery, Journal::Recovery::kUndone);
    EXPECT_EQ(env.File(kFile), "0123456789NEW");
  }
  EXPECT_TRUE(tried);
}

}  // namespace
}  // namespace platform
