// SPDX-License-Identifier: MIT
#include "platform/journal.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <functional>
#include <map>
#include <string>
#include <type_traits>
#include <vector>

#include "platform/coding.h"
#include "platform/fake_env.h"
#include "platform/fault_injection_env.h"

namespace platform {
namespace {

// A change is no file system: nothing can be handed the journal as an Env
// and reach a held file without knowing it.
static_assert(!std::is_base_of_v<Env, Journal>);
static_assert(!std::is_convertible_v<Journal*, Env*>);

constexpr char kJournal[] = "C:\\BBS\\KESTRAVA.JNL";
constexpr char kFile[] = "C:\\BBS\\DATA.BBS";

Status Write(Journal* change, uint64_t offset, const std::string& data) {
  std::unique_ptr<RandomAccessFile> f;
  RETURN_IF_ERROR(change->OpenHeld(kFile, &f));
  RETURN_IF_ERROR(f->WriteAt(offset, data));
  return f->Close();
}

std::string Read(Journal* change, uint64_t offset, size_t n) {
  std::unique_ptr<RandomAccessFile> f;
  EXPECT_TRUE(change->OpenHeld(kFile, &f).ok());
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
  ASSERT_TRUE(journal.HeldSize(kFile, &size).ok());
  EXPECT_EQ(size, want.size());
  const int syncs = env.syncs;
  ASSERT_TRUE(journal.Commit().ok());
  EXPECT_EQ(env.File(kFile), want);
  EXPECT_FALSE(env.HasFile(kJournal));
  // The journal, its directory, the file and the emptied journal (the
  // commit, whose removal needs no sync of the directory).
  EXPECT_EQ(env.syncs - syncs, 4);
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

// A record written back with a few fields changed is journaled as those
// fields: the bytes that differ, a short gap of equal bytes joined to the
// runs around it; undone or committed, the file comes out whole.
TEST(Journal, ARewrittenRecordIsJournaledAsTheBytesItChanges) {
  const std::string old_file(1000, 'x');
  std::string record = old_file.substr(100, 158);
  for (size_t at : {3, 4, 10, 150}) record[at] = '*';
  std::string want = old_file;
  want.replace(100, record.size(), record);
  for (bool undone : {true, false}) {
    SCOPED_TRACE(undone ? "undone" : "committed");
    FakeEnv env;
    env.SetFile(kFile, old_file);
    Journal journal(&env, kJournal);
    ASSERT_TRUE(Write(&journal, 100, record).ok());
    std::string journal_bytes;
    const Status s = journal.Commit([&] {
      journal_bytes = env.File(kJournal);
      EXPECT_EQ(env.File(kFile), want);
      return undone ? Status::Failure("the log cannot be written")
                    : Status::OK();
    });
    EXPECT_EQ(s.ok(), !undone);
    EXPECT_EQ(env.File(kFile), undone ? old_file : want);
    // Two runs, bytes 3 to 10 and byte 150, each with its old and new
    // bytes and 16 of offset and lengths: far less than the record twice.
    EXPECT_LT(journal_bytes.size(), 100 + 2 * 16 + 2 * (8 + 1))
        << journal_bytes.size();
    EXPECT_GT(journal_bytes.size(), 2 * 16 + 2 * (8 + 1));
  }
}

// Many scattered changes (the record of every second caller) are written
// a few thousand at a time: every one of them reaches the file.
TEST(Journal, ManyScatteredChangesAllReachTheFile) {
  FakeEnv env;
  std::string want(30000, 'x');
  env.SetFile(kFile, want);
  Journal journal(&env, kJournal);
  for (size_t at = 0; at < want.size(); at += 3) {
    want[at] = static_cast<char>('a' + at % 26);
    ASSERT_TRUE(Write(&journal, at, want.substr(at, 1)).ok());
  }
  ASSERT_TRUE(journal.Commit().ok());
  EXPECT_TRUE(env.File(kFile) == want);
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
      journal.Commit().IgnoreError();  // it crashes
    }
    if (!crashing.crashed()) {
      EXPECT_EQ(env.File(kFile), after);
      break;
    }
    Journal::Recovery recovery;
    const Status rs = Journal::Recover(&env, kJournal, &recovery);
    ASSERT_TRUE(rs.ok()) << rs.message();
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
  ASSERT_TRUE(journal.HeldSize(kFile, &size).ok());
  EXPECT_EQ(size, 11u);
  EXPECT_EQ(Read(&journal, 0, 100), "0123abOTHER");
  ASSERT_TRUE(Write(&journal, 11, "cd").ok());
  ASSERT_TRUE(journal.Commit().ok());
  EXPECT_EQ(env.File(kFile), "0123abOTHERcd");
}

// A FakeEnv without unnamed files.
class NoTemporaryEnv : public FakeEnv {
 public:
  Status CreateTemporary(const std::string& beside,
                         std::unique_ptr<RandomAccessFile>*) override {
    ++temporaries;
    return Status::IOError("cannot create a temporary file beside", beside,
                           EACCES);
  }
};

// What a change appends is held in an unnamed file once it grows (memory
// stays bounded) and its journal keeps only a hash of it: reads see it,
// the commit writes it, an undo or a recovery cuts it off again, and a
// recovery sees when another program wrote over it. Without an unnamed
// file it is held in memory, and the change counts it.
TEST(Journal, LongAppendsAreHeldOutOfMemoryAndJournaledAsHashes) {
  for (bool unnamed : {true, false}) {
    SCOPED_TRACE(unnamed ? "unnamed file" : "in memory");
    NoTemporaryEnv no_temporary;
    FakeEnv with_temporary;
    FakeEnv& env = unnamed ? with_temporary : no_temporary;
    env.SetFile(kFile, "0123456789");
    std::string want = "0123456789";
    Journal journal(&env, kJournal);
    std::unique_ptr<RandomAccessFile> f;
    ASSERT_TRUE(journal.OpenHeld(kFile, &f).ok());
    size_t most_held = 0;
    for (int i = 0; i < 1500; ++i) {
      const std::string piece(2000 + i % 7, static_cast<char>('a' + i % 26));
      ASSERT_TRUE(f->WriteAt(want.size(), piece).ok());
      want += piece;
      most_held = std::max(most_held, journal.held_bytes());
    }
    // Across the old end, over appended bytes long moved out, and past
    // the end, leaving a gap.
    ASSERT_TRUE(f->WriteAt(5, "ACROSS").ok());
    want.replace(5, 6, "ACROSS");
    ASSERT_TRUE(f->WriteAt(100000, "OVER").ok());
    want.replace(100000, 4, "OVER");
    const uint64_t gap_at = want.size() + 300;
    ASSERT_TRUE(f->WriteAt(gap_at, "END").ok());
    want.resize(gap_at, '\0');
    want += "END";
    ASSERT_GT(want.size(), 2u << 20);
    EXPECT_EQ(env.temporaries, 1);
    if (unnamed) {
      EXPECT_LT(most_held, 512u * 1024);
      EXPECT_GE(env.temporary_bytes, want.size() - 512 * 1024);
    } else {
      EXPECT_GE(journal.held_bytes(), want.size() - 10);
    }
    EXPECT_EQ(Read(&journal, 0, want.size() + 10), want);
    EXPECT_EQ(Read(&journal, 8, 5), want.substr(8, 5));
    EXPECT_EQ(Read(&journal, 99998, 8), want.substr(99998, 8));
    uint64_t size = 0;
    ASSERT_TRUE(journal.HeldSize(kFile, &size).ok());
    EXPECT_EQ(size, want.size());

    // Written and synced, then undone: the journal as a crash there
    // would leave it.
    std::string journal_bytes, written;
    const Status s = journal.Commit([&] {
      journal_bytes = env.File(kJournal);
      written = env.File(kFile);
      return Status::Failure("the log cannot be written");
    });
    EXPECT_FALSE(s.ok());
    EXPECT_EQ(written, want);
    EXPECT_EQ(env.File(kFile), "0123456789");
    EXPECT_LT(journal_bytes.size(), want.size() / 16);
    ASSERT_TRUE(f->Close().ok());
    ASSERT_TRUE(journal.Close().ok());
    EXPECT_EQ(env.temporary_bytes, 0u);

    for (bool overwritten : {false, true}) {
      FakeEnv after;
      std::string file = want;
      if (overwritten) file[2000000] = '!';
      after.SetFile(kFile, file);
      after.SetFile(kJournal, journal_bytes);
      Journal::Recovery recovery;
      const Status r = Journal::Recover(&after, kJournal, &recovery);
      if (overwritten) {
        EXPECT_EQ(r.code(), Status::Code::kBoardStopped) << r.message();
        EXPECT_EQ(after.File(kFile), file);
      } else {
        EXPECT_TRUE(r.ok()) << r.message();
        EXPECT_EQ(after.File(kFile), "0123456789");
      }
    }

    // Committed: the file as held.
    Journal again(&env, kJournal);
    ASSERT_TRUE(again.OpenHeld(kFile, &f).ok());
    ASSERT_TRUE(f->WriteAt(0, want).ok());
    ASSERT_TRUE(again.Commit().ok());
    EXPECT_EQ(env.File(kFile), want);
  }
}

// Whether a journal ends in its whole commit mark ("KJOK" and its hash);
// one cut short in it is not committed.
bool Marked(const std::string& journal) {
  return journal.size() >= 12 &&
         journal.compare(journal.size() - 12, 4, "KJOK") == 0;
}

// Writes "ab" at `offset` of kFile as one change through an Env that
// crashes at its write'th write; *crashed says whether it came to that.
bool CrashAtWriteOfCommit(FakeEnv* env, int write, uint64_t offset,
                          bool* crashed) {
  FaultInjectionEnv crashing(env);
  crashing.CrashAtWrite(write);
  Journal journal(&crashing, kJournal);
  if (!Write(&journal, offset, "ab").ok()) return false;
  journal.Commit().IgnoreError();  // it may crash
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
        env.File(kFile) == "0123456789" || Marked(env.File(kJournal))) {
      continue;
    }
    tried = true;
    const std::string crashed = env.File(kFile);
    const std::string journal_bytes = env.File(kJournal);
    Journal::Recovery recovery;
    const Status refused =
        Journal::Recover(&env, kJournal, &recovery, {"C:\\BBS\\OTHER.BBS"});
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
        env.File(kFile) == "0123456789" || Marked(env.File(kJournal))) {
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

namespace platform {
namespace {

constexpr char kOther[] = "C:\\BBS\\OTHER.BBS";

// Commits "ab" over bytes 2-3 of kFile and "XY" appended to it, and
// "other" over kOther, through an Env that crashes at its write'th
// write; true when it came to that write.
bool CrashInTwoFileChange(FakeEnv* env, int write) {
  FaultInjectionEnv crashing(env);
  crashing.CrashAtWrite(write);
  Journal journal(&crashing, kJournal);
  EXPECT_TRUE(Write(&journal, 2, "ab").ok());
  EXPECT_TRUE(Write(&journal, 10, "XY").ok());
  std::unique_ptr<RandomAccessFile> f;
  EXPECT_TRUE(journal.OpenHeld(kOther, &f).ok());
  EXPECT_TRUE(f->WriteAt(0, "other").ok());
  journal.Commit().IgnoreError();  // it may crash
  return crashing.crashed();
}

// The crashes that leave a whole journal without its commit mark and the
// file kFile changed: the ones recovery must undo.
template <typename Check>
void ForEachInterruptedChange(Check check) {
  bool tried = false;
  for (int w = 1; w < 20; ++w) {
    SCOPED_TRACE("crash at write " + std::to_string(w));
    FakeEnv env;
    env.SetFile(kFile, "0123456789");
    env.SetFile(kOther, "OTHERFILE");
    if (!CrashInTwoFileChange(&env, w)) break;
    const std::string& j = env.HasFile(kJournal) ? env.File(kJournal) : "";
    if (j.empty() || Marked(j) || env.File(kFile) == "0123456789") {
      continue;
    }
    tried = true;
    check(&env);
  }
  EXPECT_TRUE(tried);
}

// Another program wrote after the crash: a file grown past the change's
// end, a written byte that is neither the old nor the new one, a file cut
// shorter than before. Recovery refuses (the board stopped the run),
// touches no file and keeps the journal; except where the other program
// appended after what the change left whole, and the change is finished.
TEST(JournalRecovery, NeverCutsOrOverwritesWhatAnotherProgramWrote) {
  const std::vector<std::function<void(FakeEnv*)>> writers = {
      [](FakeEnv* env) { env->SetFile(kFile, env->File(kFile) + "POST"); },
      [](FakeEnv* env) {
        std::string f = env->File(kFile);
        f[3] = 'Q';
        env->SetFile(kFile, f);
      },
      [](FakeEnv* env) { env->SetFile(kFile, "01"); },
      [](FakeEnv* env) { env->SetFile(kOther, "elsewhere"); },
  };
  for (size_t i = 0; i < writers.size(); ++i) {
    SCOPED_TRACE("writer " + std::to_string(i));
    ForEachInterruptedChange([&](FakeEnv* env) {
      writers[i](env);
      const std::string file = env->File(kFile);
      const std::string other = env->File(kOther);
      const std::string journal = env->File(kJournal);
      Journal::Recovery recovery;
      const Status s = Journal::Recover(env, kJournal, &recovery);
      // A post appended after the change's whole append was built on it:
      // the change is finished, the post kept.
      if (i == 0 && file == "01ab456789XYPOST") {
        ASSERT_TRUE(s.ok()) << s.message();
        EXPECT_EQ(recovery, Journal::Recovery::kFinished);
        EXPECT_EQ(env->File(kFile), file);
        EXPECT_EQ(env->File(kOther), "otherFILE");
        EXPECT_FALSE(env->HasFile(kJournal));
        return;
      }
      EXPECT_EQ(s.code(), Status::Code::kBoardStopped) << s.message();
      EXPECT_NE(s.message().find("another program has changed"),
                std::string::npos)
          << s.message();
      EXPECT_EQ(env->File(kFile), file);
      EXPECT_EQ(env->File(kOther), other);
      EXPECT_EQ(env->File(kJournal), journal);
    });
  }
}

// What the crash left is the change's own: each byte old or new, the
// length anywhere from the old to the new; recovery puts both files back.
TEST(JournalRecovery, UndoesWhatIsStillTheChanges) {
  ForEachInterruptedChange([](FakeEnv* env) {
    Journal::Recovery recovery;
    const Status s = Journal::Recover(env, kJournal, &recovery);
    EXPECT_TRUE(s.ok()) << s.message();
    EXPECT_EQ(recovery, Journal::Recovery::kUndone);
    EXPECT_EQ(env->File(kFile), "0123456789");
    EXPECT_EQ(env->File(kOther), "OTHERFILE");
    EXPECT_FALSE(env->HasFile(kJournal));
  });
}

// The journal belongs to the files it was written for: the same file by
// another spelling is that file; another file at the same path (another
// board's, copied in) is not, and nothing is changed.
TEST(JournalRecovery, AppliesOnlyToTheFilesItWasWrittenFor) {
  ForEachInterruptedChange([](FakeEnv* env) {
    const std::string file = env->File(kFile);
    EXPECT_TRUE(env->RemoveFile(kFile).ok());
    env->SetFile(kFile, file);  // a new file, the same bytes
    Journal::Recovery recovery;
    Status s = Journal::Recover(env, kJournal, &recovery, {kFile, kOther});
    EXPECT_EQ(s.code(), Status::Code::kBoardStopped) << s.message();
    EXPECT_NE(s.message().find("none of this board's files"), std::string::npos)
        << s.message();
    EXPECT_EQ(env->File(kFile), file);
    EXPECT_TRUE(env->HasFile(kJournal));
  });
  ForEachInterruptedChange([](FakeEnv* env) {
    Journal::Recovery recovery;
    Status s = Journal::Recover(env, kJournal, &recovery,
                                {"c:\\bbs\\data.bbs", "C:\\Bbs\\other.BBS"});
    EXPECT_TRUE(s.ok()) << s.message();
    EXPECT_EQ(env->File(kFile), "0123456789");
    EXPECT_EQ(env->File(kOther), "OTHERFILE");
  });
}

// Once every file is synced the change is marked committed: stopped from
// then on it is kept, never undone.
// A change another program appended after is finished, and what tells of
// it is made durable before its journal goes: a power loss at any point of
// the recovery leaves the journal to finish (and tell) again, never the
// change finished with nothing told.
TEST(JournalRecovery, AFinishedChangeIsToldBeforeItsJournalGoes) {
  constexpr char kTold[] = "C:\\BBS\\TOLD.LOG";
  std::map<std::string, std::string> crashed;
  for (int w = 1; w < 20 && crashed.empty(); ++w) {
    FakeEnv env;
    env.SetFile(kFile, "0123456789");
    env.SetFile(kOther, "OTHERFILE");
    if (!CrashInTwoFileChange(&env, w)) break;
    if (env.HasFile(kJournal) && !Marked(env.File(kJournal)) &&
        env.File(kFile) == "01ab456789XY" && env.File(kOther) == "OTHERFILE") {
      crashed = {{kFile, env.File(kFile) + "POST"},
                 {kOther, env.File(kOther)},
                 {kJournal, env.File(kJournal)}};
    }
  }
  ASSERT_FALSE(crashed.empty());
  const auto tell = [&](Env* env) {
    return [env, kTold](const std::string&) -> Status {
      std::unique_ptr<WritableFile> told;
      RETURN_IF_ERROR(env->OpenAppendable(kTold, &told));
      RETURN_IF_ERROR(told->Append("told\n"));
      RETURN_IF_ERROR(told->Sync());
      return told->Close();
    };
  };
  // The log the lines go to is there (a run begins it before recovery).
  const auto board = [&](FakeEnv* env) {
    for (const auto& [path, bytes] : crashed) env->SetFile(path, bytes);
    env->SetFile(kTold, "");
  };
  bool lost_before_the_end = true;
  for (int k = 1; lost_before_the_end; ++k) {
    SCOPED_TRACE("power lost at point " + std::to_string(k));
    FakeEnv env;
    board(&env);
    FaultInjectionEnv losing(&env);
    losing.PowerLossAt(k);
    Journal::Recovery recovery;
    Journal::Recover(&losing, kJournal, &recovery, {}, "", {}, {},
                     tell(&losing))
        .IgnoreError();
    lost_before_the_end = losing.crashed();
    for (const auto& [path, bytes] :
         losing.StateAfterPowerLoss(FaultInjectionEnv::Survival::kDropAll)) {
      if (bytes) {
        env.SetFile(path, *bytes);
      } else if (env.HasFile(path)) {
        ASSERT_TRUE(env.RemoveFile(path).ok());
      }
    }
    const Status again =
        Journal::Recover(&env, kJournal, &recovery, {}, "", {}, {}, tell(&env));
    ASSERT_TRUE(again.ok()) << again.message();
    EXPECT_EQ(env.File(kFile), "01ab456789XYPOST");
    EXPECT_EQ(env.File(kOther), "otherFILE");
    EXPECT_FALSE(env.HasFile(kJournal));
    EXPECT_TRUE(env.HasFile(kTold) && !env.File(kTold).empty())
        << "the change was finished and nothing told of it";
  }
}

// A journal with its commit mark, as the release before wrote it once the
// files were synced: the change is kept.
TEST(JournalRecovery, KeepsACommittedChange) {
  bool kept = false;
  for (int w = 1; w < 20; ++w) {
    FakeEnv env;
    env.SetFile(kFile, "0123456789");
    env.SetFile(kOther, "OTHERFILE");
    if (!CrashInTwoFileChange(&env, w)) break;
    const std::string& j = env.HasFile(kJournal) ? env.File(kJournal) : "";
    if (j.empty() || env.File(kFile) != "01ab456789XY" ||
        env.File(kOther) != "otherFILE") {
      continue;
    }
    kept = true;
    env.SetFile(kJournal, j + "KJOK" + j.substr(j.size() - 8));
    Journal::Recovery recovery;
    ASSERT_TRUE(Journal::Recover(&env, kJournal, &recovery).ok());
    EXPECT_EQ(recovery, Journal::Recovery::kKept);
    EXPECT_EQ(env.File(kFile), "01ab456789XY");
    EXPECT_EQ(env.File(kOther), "otherFILE");
    EXPECT_FALSE(env.HasFile(kJournal));
  }
  EXPECT_TRUE(kept);
}

// A journal that breaks a rule is set aside under another name, never
// applied: one damaged byte anywhere, a range past the lengths it records,
// a file it would cut to nothing without a write, one far too large.
TEST(JournalRecovery, SetsAsideAJournalThatBreaksARule) {
  // Crashed right after its file was written: a whole journal.
  FakeEnv made;
  made.SetFile(kFile, "0123456789");
  FaultInjectionEnv crashing(&made);
  crashing.CrashAtWrite(3);
  {
    Journal journal(&crashing, kJournal);
    ASSERT_TRUE(Write(&journal, 2, "ab").ok());
    ASSERT_TRUE(Write(&journal, 10, "XY").ok());
    journal.Commit().IgnoreError();  // it crashes
  }
  const std::string good = made.File(kJournal);
  ASSERT_GT(good.size(), 40u);
  const auto rehash = [](std::string j) {
    const uint64_t h = Hash64(j.data(), j.size() - 8);
    for (int b = 0; b < 8; ++b)
      j[j.size() - 8 + b] = static_cast<char>(h >> (8 * b));
    return j;
  };
  // Offsets in the journal: the first range's offset follows the two
  // paths, device, inode, both lengths and the range count.
  const size_t paths = 19 + 2 + std::string(kFile).size() + 2 +
                       std::string("/BBS/DATA.BBS").size();
  const size_t old_length = paths + 16;
  const size_t first_range = paths + 16 + 16 + 4;
  std::vector<std::pair<std::string, std::string>> cases;
  for (size_t at : {size_t{5}, paths - 3, first_range + 1, good.size() - 2}) {
    std::string j = good;
    j[at] = static_cast<char>(j[at] ^ 0x40);
    cases.push_back({"byte " + std::to_string(at), j});
  }
  {
    std::string j = good;
    j[first_range + 5] = 1;  // the range at 2 + 2^40
    cases.push_back({"range at 2^40", rehash(j)});
  }
  {
    std::string j = good;
    j.replace(old_length, 8, std::string(8, '\0'));  // old length 0
    cases.push_back({"cut to nothing", rehash(j)});
  }
  cases.push_back(
      {"too large", good + std::string(Journal::kMaxJournalBytes, 'x')});
  for (const auto& [name, bytes] : cases) {
    SCOPED_TRACE(name);
    FakeEnv env;
    env.SetFile(kFile, made.File(kFile));
    env.SetFile(kJournal, bytes);
    Journal::Recovery recovery;
    const Status s = Journal::Recover(&env, kJournal, &recovery, {},
                                      "C:\\BBS\\KESTRAVA.BAD");
    EXPECT_EQ(s.code(), Status::Code::kBoardStopped) << s.message();
    EXPECT_NE(s.message().find("KESTRAVA.BAD"), std::string::npos);
    EXPECT_EQ(env.File(kFile), made.File(kFile));
    EXPECT_FALSE(env.HasFile(kJournal));
    EXPECT_EQ(env.File("C:\\BBS\\KESTRAVA.BAD"), bytes);
  }
  // A journal set aside before is never renamed over: the damaged one
  // stays where it is, and both are the sysop's to look at.
  FakeEnv env;
  env.SetFile(kFile, made.File(kFile));
  env.SetFile(kJournal, cases.front().second);
  env.SetFile("C:\\BBS\\KESTRAVA.BAD", "an earlier one");
  Journal::Recovery recovery;
  const Status s =
      Journal::Recover(&env, kJournal, &recovery, {}, "C:\\BBS\\KESTRAVA.BAD");
  EXPECT_EQ(s.code(), Status::Code::kBoardStopped) << s.message();
  EXPECT_NE(s.message().find("is there already"), std::string::npos)
      << s.message();
  EXPECT_EQ(env.File(kJournal), cases.front().second);
  EXPECT_EQ(env.File("C:\\BBS\\KESTRAVA.BAD"), "an earlier one");
}

// A journal left at a crash by the release before, which hashed with
// FNV-1a (format 3), laid out by hand: "ab" over bytes 2-3 of kFile and
// "XY" appended at 10, the file as the change left it.
std::string Format3Journal(const FileIdentity& id) {
  std::string out = "KJ\x03";
  const auto put = [&out](uint64_t v, int bytes) {
    for (int b = 0; b < bytes; ++b) out += static_cast<char>(v >> (8 * b));
  };
  out.append(16, '\0');  // the length and its hash, filled in below
  const std::string path = kFile;
  put(path.size(), 2);
  out += path;
  put(id.hostPath.size(), 2);
  out += id.hostPath;
  put(id.device, 8);
  put(id.inode, 8);
  put(10, 8);  // old length
  put(12, 8);  // new length
  put(2, 4);   // ranges
  put(2, 8);   // offset
  put(2, 4);   // length
  put(2, 4);   // inside the old length
  out += "23ab";
  put(10, 8);
  put(2, 4);
  put(0, 4);
  put(Fnv1a("XY", 2), 8);
  std::string length;
  std::swap(out, length);
  put(length.size() + 8, 8);
  std::swap(out, length);
  out.replace(3, 8, length);
  std::string header;
  std::swap(out, header);
  put(Fnv1a(header.data(), 11), 8);
  std::swap(out, header);
  out.replace(11, 8, header);
  const uint64_t whole = Fnv1a(out.data(), out.size());
  put(whole, 8);
  return out;
}

TEST(JournalRecovery, RecoversAJournalOfTheReleaseBefore) {
  struct Case {
    const char* name;
    std::string file;  // as found after the crash
    bool marked;
    Journal::Recovery want;
    std::string after;  // "" for a refusal
  };
  const std::vector<Case> cases = {
      {"undone", "01ab456789XY", false, Journal::Recovery::kUndone,
       "0123456789"},
      {"cut short", "01ab456789X", false, Journal::Recovery::kUndone,
       "0123456789"},
      {"torn inside a sector", "01a3456789X", false, Journal::Recovery::kNone,
       ""},
      {"committed", "01ab456789XY", true, Journal::Recovery::kKept,
       "01ab456789XY"},
      {"appended by another", "01ab456789XZ", false, Journal::Recovery::kNone,
       ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeEnv env;
    env.SetFile(kFile, c.file);
    FileIdentity id;
    ASSERT_TRUE(env.IdentifyFile(kFile, &id).ok());
    std::string journal = Format3Journal(id);
    if (c.marked) journal += "KJOK" + journal.substr(journal.size() - 8);
    env.SetFile(kJournal, journal);
    Journal::Recovery recovery = Journal::Recovery::kNone;
    const Status s = Journal::Recover(&env, kJournal, &recovery, {kFile},
                                      "C:\\BBS\\KESTRAVA.BAD");
    if (c.after.empty()) {
      EXPECT_EQ(s.code(), Status::Code::kBoardStopped) << s.message();
      EXPECT_NE(s.message().find("another program has changed"),
                std::string::npos)
          << s.message();
      EXPECT_EQ(env.File(kFile), c.file);
      EXPECT_EQ(env.File(kJournal), journal);
      continue;
    }
    EXPECT_TRUE(s.ok()) << s.message();
    EXPECT_EQ(recovery, c.want);
    EXPECT_EQ(env.File(kFile), c.after);
    EXPECT_FALSE(env.HasFile(kJournal));
  }
}

// The files are written and synced in the order asked for, each synced
// before the next is written; a failure to remove the journal of a
// complete change says so, and the next run keeps it.
TEST(JournalCommit, WritesInOrderAndReportsAnUnconfirmedRemoval) {
  FakeEnv env;
  env.SetFile(kFile, "0123456789");
  env.SetFile(kOther, "OTHERFILE");
  FaultInjectionEnv watching(&env);
  std::vector<std::string> ops;
  watching.observer = [&](const std::string& path, const char* op) {
    const std::string name = op;
    if (name == "write" || name == "sync" || name == "remove" ||
        name == "truncate") {
      ops.push_back(name + " " + path);
    }
  };
  Journal journal(&watching, kJournal);
  journal.SetCommitOrder({kOther, kFile});
  ASSERT_TRUE(Write(&journal, 2, "ab").ok());
  std::unique_ptr<RandomAccessFile> f;
  ASSERT_TRUE(journal.OpenHeld(kOther, &f).ok());
  ASSERT_TRUE(f->WriteAt(0, "other").ok());
  ASSERT_TRUE(journal
                  .Commit([&] {
                    ops.push_back("tell");
                    return Status::OK();
                  })
                  .ok());
  const std::string j = kJournal;
  const std::vector<std::string> want = {"write " + j,
                                         "sync " + j,
                                         "sync " + j,
                                         "write " + std::string(kOther),
                                         "sync " + std::string(kOther),
                                         "write " + std::string(kFile),
                                         "sync " + std::string(kFile),
                                         "tell",
                                         "truncate " + j,
                                         "sync " + j,
                                         "remove " + j};
  EXPECT_EQ(ops, want);

  // The commit failing, at each of its last steps: the emptying (the
  // change is not committed, and undone at once) and the removal (it is,
  // and the next run confirms it).
  for (const char* step : {"truncate", "remove"}) {
    SCOPED_TRACE(step);
    const bool committed = std::string(step) == "remove";
    FakeEnv board;
    board.SetFile(kFile, "0123456789");
    FaultInjectionEnv faulty(&board);
    int k = 0, count = 0;
    faulty.observer = [&](const std::string& path, const char* op) {
      ++count;
      if (k == 0 && path == kJournal && std::string(op) == step) k = count;
    };
    {
      Journal dry(&faulty, kJournal);
      ASSERT_TRUE(Write(&dry, 2, "ab").ok());
      ASSERT_TRUE(dry.Commit().ok());
    }
    ASSERT_GT(k, 0);
    board.SetFile(kFile, "0123456789");
    faulty.observer = nullptr;
    faulty.FailOperation(k, Fault::kIoError);
    // The power goes before the next run: only what was synced is left.
    faulty.PowerLossAt(1000);
    Journal failing(&faulty, kJournal);
    ASSERT_TRUE(Write(&failing, 2, "ab").ok());
    const Status s = failing.Commit();
    EXPECT_TRUE(s.code() == Status::Code::kIOError ||
                s.code() == Status::Code::kFailure);
    EXPECT_EQ(failing.last_commit_kept(), committed);
    EXPECT_NE(
        s.message().find(committed ? "complete but must be confirmed by the "
                                     "next run"
                                   : "; the change was undone"),
        std::string::npos)
        << s.message();
    for (const auto& [path, bytes] :
         faulty.StateAfterPowerLoss(FaultInjectionEnv::Survival::kDropAll)) {
      if (bytes) board.SetFile(path, *bytes);
    }
    const char* want = committed ? "01ab456789" : "0123456789";
    EXPECT_EQ(board.File(kFile), want);
    // Emptied, or whole with none of its bytes in the file: only removed.
    Journal::Recovery recovery;
    ASSERT_TRUE(Journal::Recover(&board, kJournal, &recovery).ok());
    EXPECT_TRUE(recovery == Journal::Recovery::kRemoved ||
                recovery == Journal::Recovery::kNone);
    EXPECT_EQ(board.File(kFile), want);
  }
}

// The emptying failing after the journal was cut (its sync), and the undo
// failing too: the journal is written again, so that the next run finds
// it whole and puts the file back, never an empty one that would keep the
// change in part.
TEST(JournalCommit, AFailedEmptyingThatCannotBeUndoneLeavesTheJournalWhole) {
  FakeEnv board;
  board.SetFile(kFile, "0123456789");
  FaultInjectionEnv faulty(&board);
  bool cut = false, sync_failed = false;
  faulty.fail_when = [&](const std::string& path, const char* op) {
    const std::string name = op;
    if (path == kJournal && name == "truncate") cut = true;
    if (!cut) return false;
    if (path == kJournal && name == "sync" && !sync_failed) {
      sync_failed = true;
      return true;
    }
    return path == kFile && name == "write";
  };
  Journal journal(&faulty, kJournal);
  ASSERT_TRUE(Write(&journal, 2, "ab").ok());
  const Status s = journal.Commit();
  ASSERT_TRUE(sync_failed);
  EXPECT_FALSE(journal.last_commit_kept());
  EXPECT_NE(s.message().find("could not be undone"), std::string::npos)
      << s.message();
  EXPECT_NE(s.message().find("the next run puts the files back"),
            std::string::npos)
      << s.message();
  EXPECT_EQ(board.File(kFile), "01ab456789");
  Journal::Recovery recovery;
  ASSERT_TRUE(Journal::Recover(&board, kJournal, &recovery).ok());
  EXPECT_EQ(recovery, Journal::Recovery::kUndone);
  EXPECT_EQ(board.File(kFile), "0123456789");
  EXPECT_FALSE(board.HasFile(kJournal));
}

// Lines that cannot be made durable undo the change while its journal is
// there.
TEST(JournalCommit, AFailureToTellUndoesTheChange) {
  FakeEnv env;
  env.SetFile(kFile, "0123456789");
  Journal journal(&env, kJournal);
  ASSERT_TRUE(Write(&journal, 2, "ab").ok());
  ASSERT_TRUE(Write(&journal, 10, "XY").ok());
  const Status s = journal.Commit([] {
    return Status::IOError("cannot write", "C:\\BBS\\KESTRAVA.LOG", 28);
  });
  EXPECT_FALSE(s.ok());
  EXPECT_NE(s.message().find("KESTRAVA.LOG"), std::string::npos);
  EXPECT_NE(s.message().find("undone"), std::string::npos);
  EXPECT_EQ(env.File(kFile), "0123456789");
  EXPECT_FALSE(env.HasFile(kJournal));
}

// A write held for a change is seen by every read through the change (a
// view opened before or after it, its length, a read of its bytes) and by
// nothing that goes to the Env beneath until Commit; what the change does
// not hold it reads as the file is, read-only.
TEST(JournalChange, HeldWritesAreSeenThroughTheChangeOnly) {
  FakeEnv env;
  env.SetFile(kFile, "0123456789");
  env.SetFile(kOther, "OTHERFILE");
  Journal journal(&env, kJournal);
  std::unique_ptr<RandomAccessFile> early;
  ASSERT_TRUE(journal.OpenHeld(kFile, &early).ok());
  EXPECT_FALSE(journal.Holds(kFile));
  ASSERT_TRUE(Write(&journal, 8, "WXYZ").ok());
  EXPECT_TRUE(journal.Holds(kFile));
  EXPECT_FALSE(journal.Holds(kOther));
  const std::string held = "01234567WXYZ";

  std::string bytes;
  ASSERT_TRUE(early->ReadAt(0, 100, &bytes).ok());
  EXPECT_EQ(bytes, held);
  EXPECT_EQ(Read(&journal, 0, 100), held);
  uint64_t size = 0;
  ASSERT_TRUE(journal.HeldSize(kFile, &size).ok());
  EXPECT_EQ(size, 12u);
  ASSERT_TRUE(journal.ReadHeld(kFile, 6, 4, &bytes).ok());
  EXPECT_EQ(bytes, "67WX");
  ASSERT_TRUE(journal.ReadHeld(kOther, 0, 5, &bytes).ok());
  EXPECT_EQ(bytes, "OTHER");
  ASSERT_TRUE(journal.HeldSize(kOther, &size).ok());
  EXPECT_EQ(size, 9u);
  EXPECT_FALSE(journal.Holds(kOther));

  // The Env beneath, every way it reads, sees the disk.
  const auto on_disk = [&](const std::string& want) {
    std::string whole;
    ASSERT_TRUE(env.ReadWholeFile(kFile, &whole).ok());
    EXPECT_EQ(whole, want);
    uint64_t length = 0;
    ASSERT_TRUE(env.FileSize(kFile, &length).ok());
    EXPECT_EQ(length, want.size());
    FileFacts facts;
    ASSERT_TRUE(env.LookUpFile(kFile, &facts).ok());
    EXPECT_EQ(facts.size, want.size());
    std::unique_ptr<RandomAccessFile> plain;
    ASSERT_TRUE(
        env.OpenRandomAccess(kFile, AccessMode::kReadOnly, &plain).ok());
    std::string read;
    ASSERT_TRUE(plain->ReadAt(0, 100, &read).ok());
    EXPECT_EQ(read, want);
    ASSERT_TRUE(plain->Close().ok());
  };
  on_disk("0123456789");

  ASSERT_TRUE(journal.Commit().ok());
  EXPECT_FALSE(journal.Holds(kFile));
  on_disk(held);
  EXPECT_EQ(Read(&journal, 0, 100), held);

  // A change that only appends holds the file as well.
  ASSERT_TRUE(Write(&journal, held.size(), "++").ok());
  EXPECT_TRUE(journal.Holds(kFile));
  EXPECT_TRUE(journal.holds_writes());
  ASSERT_TRUE(journal.HeldSize(kFile, &size).ok());
  EXPECT_EQ(size, held.size() + 2);
  on_disk(held);
  journal.Discard();
  EXPECT_FALSE(journal.holds_writes());

  // A discarded change is seen nowhere.
  ASSERT_TRUE(Write(&journal, 0, "ab").ok());
  ASSERT_TRUE(journal.ReadHeld(kFile, 0, 3, &bytes).ok());
  EXPECT_EQ(bytes, "ab2");
  journal.Discard();
  EXPECT_FALSE(journal.Holds(kFile));
  ASSERT_TRUE(journal.ReadHeld(kFile, 0, 3, &bytes).ok());
  EXPECT_EQ(bytes, "012");
  on_disk(held);
}

const char* PhaseName(Journal::Phase phase) {
  switch (phase) {
    case Journal::Phase::kIdle:
      return "idle";
    case Journal::Phase::kWriteJournal:
      return "write journal";
    case Journal::Phase::kSyncJournal:
      return "sync journal";
    case Journal::Phase::kWriteFiles:
      return "write files";
    case Journal::Phase::kTell:
      return "tell";
    case Journal::Phase::kMarkCommitted:
      return "mark committed";
    case Journal::Phase::kRemove:
      return "remove";
  }
  return "?";
}

// Each step of a commit is taken in the phase that names it.
TEST(JournalChange, EachStepOfACommitIsTakenInItsPhase) {
  FakeEnv env;
  env.SetFile(kFile, "0123456789");
  FaultInjectionEnv watching(&env);
  Journal journal(&watching, kJournal);
  std::vector<std::string> steps;
  watching.observer = [&](const std::string& path, const char* op) {
    const std::string name = op;
    if (name == "write" || name == "sync" || name == "remove" ||
        name == "truncate") {
      steps.push_back(std::string(PhaseName(journal.phase())) + ": " + name +
                      (path == kJournal ? " journal" : " file"));
    }
  };
  ASSERT_TRUE(Write(&journal, 2, "ab").ok());
  EXPECT_EQ(journal.phase(), Journal::Phase::kIdle);
  ASSERT_TRUE(journal
                  .Commit([&] {
                    steps.push_back(PhaseName(journal.phase()));
                    return Status::OK();
                  })
                  .ok());
  EXPECT_EQ(journal.phase(), Journal::Phase::kIdle);
  const std::vector<std::string> want = {"write journal: write journal",
                                         "sync journal: sync journal",
                                         "sync journal: sync journal",
                                         "write files: write file",
                                         "write files: sync file",
                                         "tell",
                                         "mark committed: truncate journal",
                                         "mark committed: sync journal",
                                         "remove: remove journal"};
  EXPECT_EQ(steps, want);
}

}  // namespace
}  // namespace platform
