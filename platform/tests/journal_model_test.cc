// SPDX-License-Identifier: MIT
// A change checked against a plain string that takes the same writes:
// writes inside the file, across its end, far past it (gaps of zeroes),
// over appended bytes long moved to the unnamed file and over those still
// in memory, in random order. Whatever the mix, a read through the change
// sees what the string holds, the commit writes exactly it, and the
// journal describes it: a file that holds the change's bytes (whole, or
// cut off anywhere in what it appends) is the change's own and is put
// back; a file with one appended byte changed is another program's.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "platform/coding.h"
#include "platform/fake_env.h"
#include "platform/fault_injection_env.h"
#include "platform/journal.h"

namespace platform {
namespace {

constexpr char kJournal[] = "C:\\BBS\\KESTRAVA.JNL";
constexpr char kFile[] = "C:\\BBS\\MSGTXT.BBS";

class Model {
 public:
  explicit Model(uint32_t seed) : random_(seed) {}

  uint64_t Below(uint64_t n) {
    return n == 0 ? 0
                  : std::uniform_int_distribution<uint64_t>(0, n - 1)(random_);
  }

  std::string Bytes(size_t n) {
    std::string bytes(n, '\0');
    const char first = static_cast<char>('A' + Below(26));
    for (size_t i = 0; i < n; ++i) {
      bytes[i] = static_cast<char>(first + (i * 7 + Below(3)) % 61);
    }
    return bytes;
  }

  // Where the next write lands and how long it is: mostly where a writer
  // of the base writes (appends of a few blocks, records rewritten), now
  // and then long runs, gaps and writes over long-appended bytes.
  void NextWrite(const std::string& now, uint64_t old_length, uint64_t* offset,
                 size_t* length) {
    switch (Below(8)) {
      case 0:  // inside the old length
        *offset = Below(old_length);
        *length = 1 + Below(400);
        break;
      case 1:  // across the old end
        *offset = old_length - std::min<uint64_t>(old_length, Below(300));
        *length = 1 + Below(900);
        break;
      case 2:  // past the end, leaving a gap
        *offset = now.size() + Below(70000);
        *length = 1 + Below(700);
        break;
      case 3:  // a long run at the end
        *offset = now.size();
        *length = 1 + Below(300000);
        break;
      case 4:  // over anything appended so far
        *offset = old_length + Below(now.size() - old_length + 1);
        *length = 1 + Below(5000);
        break;
      default:  // an append of a few blocks
        *offset = now.size();
        *length = 1 + Below(3000);
        break;
    }
  }

 private:
  std::mt19937 random_;
};

void Apply(std::string* model, uint64_t offset, const std::string& data) {
  if (model->size() < offset + data.size()) {
    model->resize(offset + data.size(), '\0');
  }
  model->replace(offset, data.size(), data);
}

TEST(JournalModel, ReadsCommitAndJournalFollowEveryMixOfWrites) {
  for (uint32_t seed = 1; seed <= 40; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    Model random(seed);
    FakeEnv env;
    const std::string before = random.Bytes(random.Below(5000));
    env.SetFile(kFile, before);
    std::string want = before;
    Journal journal(&env, kJournal);
    std::unique_ptr<RandomAccessFile> f;
    ASSERT_TRUE(journal.OpenHeld(kFile, &f).ok());
    const int writes = 20 + static_cast<int>(random.Below(60));
    for (int w = 0; w < writes; ++w) {
      uint64_t offset;
      size_t length;
      random.NextWrite(want, before.size(), &offset, &length);
      const std::string data = random.Bytes(length);
      ASSERT_TRUE(f->WriteAt(offset, data).ok());
      Apply(&want, offset, data);
      // A read anywhere, across whatever parts the bytes are held in.
      const uint64_t at = random.Below(want.size() + 10);
      const size_t n = static_cast<size_t>(random.Below(400000));
      std::string got;
      ASSERT_TRUE(f->ReadAt(at, n, &got).ok());
      ASSERT_EQ(got, at < want.size() ? want.substr(at, n) : std::string())
          << "read of " << n << " at " << at << " after write " << w;
    }
    uint64_t size = 0;
    ASSERT_TRUE(f->Size(&size).ok());
    ASSERT_EQ(size, want.size());

    std::string journal_bytes;
    const Status undone = journal.Commit([&] {
      journal_bytes = env.File(kJournal);
      EXPECT_EQ(env.File(kFile), want);
      return Status::Failure("the log cannot be written");
    });
    EXPECT_FALSE(undone.ok());
    ASSERT_EQ(env.File(kFile), before);

    // What a crash after the journal's sync may leave: the files untouched,
    // written whole, or cut off anywhere in what the change appends.
    const uint64_t cut =
        before.size() + random.Below(want.size() - before.size() + 1);
    for (const std::string& left :
         {before, want, want.substr(0, static_cast<size_t>(cut))}) {
      FakeEnv after;
      after.SetFile(kFile, left);
      after.SetFile(kJournal, journal_bytes);
      Journal::Recovery recovery;
      const Status s = Journal::Recover(&after, kJournal, &recovery);
      ASSERT_TRUE(s.ok()) << s.message() << " (file of " << left.size()
                          << " bytes, cut at " << cut << ")";
      // Files that hold none of it were left before its first write.
      EXPECT_EQ(recovery, left.size() == before.size()
                              ? Journal::Recovery::kRemoved
                              : Journal::Recovery::kUndone);
      EXPECT_EQ(after.File(kFile), before);
    }
    // One byte of what it appended is another program's.
    if (want.size() > before.size()) {
      std::string changed = want;
      const size_t at =
          before.size() +
          static_cast<size_t>(random.Below(want.size() - before.size()));
      changed[at] = static_cast<char>(changed[at] ^ 0x40);
      FakeEnv after;
      after.SetFile(kFile, changed);
      after.SetFile(kJournal, journal_bytes);
      Journal::Recovery recovery;
      const Status s = Journal::Recover(&after, kJournal, &recovery);
      EXPECT_EQ(s.code(), Status::Code::kBoardStopped)
          << "byte " << at << ": " << s.message();
      EXPECT_EQ(after.File(kFile), changed);
    }

    // The same writes once more, committed.
    ASSERT_TRUE(f->WriteAt(0, want).ok());
    ASSERT_TRUE(journal.Commit().ok());
    EXPECT_EQ(env.File(kFile), want);
    EXPECT_FALSE(env.HasFile(kJournal));
  }
}

// A journal laid out by hand, as this program writes it (format 4), with
// the ranges given: each its offset, length, how much of it lies inside
// the old length, and the bytes it appends (hashed a block at a time).
struct HandRange {
  uint64_t offset;
  uint32_t length;
  std::string before;  // inside the old length
  std::string after;
  std::string appended;
};

struct HandFile {
  std::string path;
  FileIdentity id;
  uint64_t old_length;
  uint64_t new_length;
  std::vector<HandRange> ranges;
};

std::string HandMadeJournal(const std::vector<HandFile>& files) {
  std::string out = "KJ\x04";
  const auto put = [&out](uint64_t v, int bytes) {
    for (int b = 0; b < bytes; ++b) out += static_cast<char>(v >> (8 * b));
  };
  out.append(16, '\0');  // the length and its hash, filled in below
  for (const HandFile& f : files) {
    put(f.path.size(), 2);
    out += f.path;
    put(f.id.hostPath.size(), 2);
    out += f.id.hostPath;
    put(f.id.device, 8);
    put(f.id.inode, 8);
    put(f.old_length, 8);
    put(f.new_length, 8);
    put(f.ranges.size(), 4);
    for (const HandRange& r : f.ranges) {
      put(r.offset, 8);
      put(r.length, 4);
      put(r.before.size(), 4);
      out += r.before;
      out += r.after;
      for (size_t at = 0; at < r.appended.size(); at += 256) {
        const std::string block = r.appended.substr(at, 256);
        put(Hash64(block.data(), block.size()), 8);
      }
    }
  }
  const size_t length = out.size() + 8;
  for (int b = 0; b < 8; ++b) out[3 + b] = static_cast<char>(length >> (8 * b));
  const uint64_t header = Hash64(out.data(), 11);
  for (int b = 0; b < 8; ++b)
    out[11 + b] = static_cast<char>(header >> (8 * b));
  put(Hash64(out.data(), out.size()), 8);
  return out;
}

std::string HandMadeJournal(const FileIdentity& id, uint64_t old_length,
                            uint64_t new_length,
                            const std::vector<HandRange>& ranges) {
  return HandMadeJournal({{kFile, id, old_length, new_length, ranges}});
}

// A journal naming more files than a change ever writes, as many of them
// as fit in the largest journal read: checked pairwise they cost minutes
// of every command.
std::string ManyFileJournal(const FileIdentity& id, size_t files) {
  std::vector<HandFile> parts = {{kFile, id, 10, 10, {{2, 1, "2", "x", ""}}}};
  for (size_t i = 1; i < files; ++i) {
    FileIdentity other = id;
    other.inode = id.inode + i;
    other.hostPath = "/BBS/F" + std::to_string(i);
    parts.push_back({"C:\\BBS\\F" + std::to_string(i),
                     other,
                     1,
                     1,
                     {{0, 1, "a", "b", ""}}});
  }
  return HandMadeJournal(parts);
}

// A journal whose hashes hold but whose ranges do not describe a change
// this program makes is set aside, never applied: a range that runs past
// the end of the numbers (and so seems to end early), and an appended
// part with a hole in it, whose bytes no hash covers (an undo would cut
// off whatever another program wrote there). The same journal with the
// appended part whole is undone, as a control of the hand-made layout.
// A journal that names more files than a change writes is set aside too.
TEST(JournalRules, RangesThatDoNotCoverWhatTheyClaimAreSetAside) {
  const std::string before = "0123456789";
  const std::string grown = before + std::string(980, 'P') + "0123456789";
  FakeEnv identify;
  identify.SetFile(kFile, grown);
  FileIdentity id;
  ASSERT_TRUE(identify.IdentifyFile(kFile, &id).ok());
  struct Case {
    const char* name;
    std::string file;
    std::string journal;
    bool applied;
  };
  const std::vector<Case> cases = {
      {"appended part whole", grown,
       HandMadeJournal(id, 10, 1000, {{10, 990, "", "", grown.substr(10)}}),
       true},
      {"a hole in the appended part", grown,
       HandMadeJournal(id, 10, 1000, {{990, 10, "", "", grown.substr(990)}}),
       false},
      {"more files than a change writes", before,
       ManyFileJournal(id, Journal::kMaxFiles + 1), false},
      {"as many files as fit in a journal", before,
       ManyFileJournal(id, (Journal::kMaxJournalBytes - 100) / 80), false},
      {"a range past 2^64", before,
       HandMadeJournal(id, 10, 10,
                       {{UINT64_MAX - 9, 20, "", "", std::string(20, 'x')}}),
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeEnv env;
    env.SetFile(kFile, c.file);
    env.SetFile(kJournal, c.journal);
    Journal::Recovery recovery;
    const Status s = Journal::Recover(&env, kJournal, &recovery, {kFile},
                                      "C:\\BBS\\KESTRAVA.BAD");
    if (c.applied) {
      EXPECT_TRUE(s.ok()) << s.message();
      EXPECT_EQ(recovery, Journal::Recovery::kUndone);
      EXPECT_EQ(env.File(kFile), before);
    } else {
      EXPECT_EQ(s.code(), Status::Code::kBoardStopped) << s.message();
      EXPECT_EQ(env.File(kFile), c.file);
      EXPECT_FALSE(env.HasFile(kJournal));
      EXPECT_EQ(env.File("C:\\BBS\\KESTRAVA.BAD"), c.journal);
    }
  }
}

// A change of more files than a journal may name is refused before any of
// them is written, as no recovery could put it back; one of as many as it
// may is made.
// What recovery makes of a hand-made journal for a file of two sectors:
// the change writes "NEW!" over bytes 510-513 (across the first sector's
// end) and appends 40,000 bytes. Each sector of what it overwrote holds
// wholly the old or the new bytes, or another program wrote it; a change
// none of whose bytes any file holds is only removed; a journal that is
// not whole (a sector of it unwritten) is a change cut short unless the
// file holds its change; and what no change does (a length near 2^63, a
// fixed-length file lengthened, overlapping or wrapping ranges) is set
// aside.
TEST(JournalRules, RecoveryJudgesWholeSectorsAndTrustsOnlyWhatAChangeDoes) {
  const std::string before(1024, 'o');
  const std::string appended(40000, 'a');
  std::string done = before + appended;
  done.replace(510, 4, "NEW!");
  enum Want { kUndone, kRemoved, kForeign, kBad };
  struct Case {
    const char* name;
    std::string file;  // as found
    uint64_t new_length = 41024;
    std::vector<HandRange> ranges;
    bool fixed = false;     // the file is one a change never lengthens
    bool torn = false;      // a sector of the journal never written
    std::string mark = "";  // what follows the journal
    Want want;
    bool huge = false;  // its header claims a length past the most read
    uint64_t old_length = 1024;
    size_t cut = 0;  // the journal cut to this many bytes
  };
  const std::vector<HandRange> change = {{510, 4, "oooo", "NEW!", ""},
                                         {1024, 40000, "", "", appended}};
  std::string mixed = done;
  mixed[513] = 'o';  // the change's new bytes in a sector with its old one
  std::string half = done.substr(0, 1024) + std::string(40000, '\0');
  std::string edited = done;
  edited[1100] = 'X';  // another program edited what the change appended
  std::string torn_first = before;
  torn_first.replace(512, 2, "W!");  // the second sector written, not the first
  const std::vector<Case> cases = {
      {"complete", done, 41024, change, false, false, "", kUndone},
      {"one sector of two written", torn_first, 41024, change, false, false, "",
       kUndone},
      {"appended sectors unwritten", half, 41024, change, false, false, "",
       kUndone},
      {"a sector mixing old and new", mixed, 41024, change, false, false, "",
       kForeign},
      {"an appended byte edited since", edited, 41024, change, false, false, "",
       kForeign},
      {"nothing of it in the file", before, 41024, change, false, false, "",
       kRemoved},
      {"its mark zeroed", done, 41024, change, false, false,
       std::string(12, '\0'), kUndone},
      {"its mark cut short", done, 41024, change, false, false, "KJO", kUndone},
      {"torn, the file as before", before, 41024, change, false, true, "",
       kRemoved},
      {"torn, the file holds its change", done, 41024, change, false, true, "",
       kBad},
      {"a fixed-length file lengthened", done, 41024, change, true, false, "",
       kBad},
      {"a length near 2^63", done, uint64_t{1} << 63, change, false, false, "",
       kBad},
      {"overlapping ranges",
       done,
       41024,
       {{510, 4, "oooo", "NEW!", ""},
        {512, 2, "oo", "W!", ""},
        {1024, 40000, "", "", appended}},
       false,
       false,
       "",
       kBad},
      {"cut at a sector's bound, the file as before", before, 41024, change,
       false, false, "", kRemoved, false, 1024, 512},
      {"cut at a sector's bound, the file holds it", done, 41024, change, false,
       false, "", kBad, false, 1024, 512},
      {"cut inside a sector (no power loss cuts so)", before, 41024, change,
       false, false, "", kBad, false, 1024, 100},
      {"a header claiming 2^40 bytes", before, 41024, change, false, false, "",
       kBad, true},
      {"a file of 2^63 bytes rewritten in place",
       done,
       uint64_t{1} << 63,
       {{510, 4, "oooo", "NEW!", ""}},
       false,
       false,
       "",
       kBad,
       false,
       uint64_t{1} << 63},
      {"a range wrapping round",
       done,
       41024,
       {{510, 4, "oooo", "NEW!", ""},
        {~uint64_t{0} - 1, 40000, "", "", appended}},
       false,
       false,
       "",
       kBad},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeEnv env;
    env.SetFile(kFile, c.file);
    FileIdentity id;
    ASSERT_TRUE(env.IdentifyFile(kFile, &id).ok());
    std::string journal =
        HandMadeJournal(id, c.old_length, c.new_length, c.ranges);
    if (c.torn) {
      // The sector after the file's lengths and first range never
      // written.
      journal.replace(512, 512, std::string(512, '\0'));
    }
    if (c.cut != 0) journal.resize(c.cut);
    if (c.huge) {
      EncodeFixed64(journal.data() + 3, uint64_t{1} << 40);
      EncodeFixed64(journal.data() + 11, Hash64(journal.data(), 11));
    }
    journal += c.mark;
    env.SetFile(kJournal, journal);
    Journal::Recovery recovery = Journal::Recovery::kNone;
    const std::vector<std::string> fixed = {kFile};
    const Status s = Journal::Recover(
        &env, kJournal, &recovery, {kFile}, "C:\\BBS\\KESTRAVA.BAD",
        c.fixed ? fixed : std::vector<std::string>{});
    switch (c.want) {
      case kUndone:
      case kRemoved:
        ASSERT_TRUE(s.ok()) << s.message();
        EXPECT_EQ(recovery, c.want == kUndone ? Journal::Recovery::kUndone
                                              : Journal::Recovery::kRemoved);
        EXPECT_EQ(env.File(kFile), before);
        EXPECT_FALSE(env.HasFile(kJournal));
        break;
      case kForeign:
        EXPECT_EQ(s.code(), Status::Code::kBoardStopped) << s.message();
        EXPECT_NE(s.message().find("another program has changed"),
                  std::string::npos)
            << s.message();
        EXPECT_EQ(env.File(kFile), c.file);
        EXPECT_EQ(env.File(kJournal), journal);
        break;
      case kBad:
        EXPECT_EQ(s.code(), Status::Code::kBoardStopped) << s.message();
        EXPECT_NE(s.message().find("is now C:\\BBS\\KESTRAVA.BAD"),
                  std::string::npos)
            << s.message();
        EXPECT_EQ(env.File(kFile), c.file);
        EXPECT_EQ(env.File("C:\\BBS\\KESTRAVA.BAD"), journal);
        break;
    }
  }
}

TEST(JournalRules, AChangeOfMoreFilesThanAJournalNamesIsRefused) {
  for (size_t count : {Journal::kMaxFiles, Journal::kMaxFiles + 1}) {
    SCOPED_TRACE(std::to_string(count) + " files");
    FakeEnv env;
    Journal journal(&env, kJournal);
    for (size_t i = 0; i < count; ++i) {
      const std::string path = "C:\\BBS\\F" + std::to_string(i) + ".BBS";
      env.SetFile(path, "old");
      std::unique_ptr<RandomAccessFile> f;
      ASSERT_TRUE(journal.OpenHeld(path, &f).ok());
      ASSERT_TRUE(f->WriteAt(0, "new").ok());
    }
    const Status s = journal.Commit();
    EXPECT_EQ(s.ok(), count <= Journal::kMaxFiles) << s.message();
    EXPECT_FALSE(env.HasFile(kJournal));
    for (size_t i = 0; i < count; ++i) {
      EXPECT_EQ(env.File("C:\\BBS\\F" + std::to_string(i) + ".BBS"),
                s.ok() ? "new" : "old");
    }
  }
}

// A change long enough to hold its appends in the unnamed file, with each
// operation in turn failing (an error, a full disk, a short read), that
// of the unnamed file too: a write that fails is told and the change
// dropped; one the unnamed file could not take stays in memory, and reads
// still see it; the commit writes all of it, or leaves the file as it was
// (after the recovery of what it left), or says it is complete and must
// be confirmed.
TEST(JournalModel, EveryFailedOperationOfALongChangeEndsWhole) {
  const std::string before = "0123456789";
  for (Fault fault : {Fault::kIoError, Fault::kDiskFull, Fault::kShortRead}) {
    for (int k = 1;; ++k) {
      SCOPED_TRACE("operation " + std::to_string(k) + " fails, fault " +
                   std::to_string(static_cast<int>(fault)));
      FakeEnv env;
      env.SetFile(kFile, before);
      FaultInjectionEnv faulty(&env);
      faulty.FailOperation(k, fault);
      std::string want = before;
      bool written = true;
      Status committed;
      {
        Journal journal(&faulty, kJournal);
        std::unique_ptr<RandomAccessFile> f;
        written = journal.OpenHeld(kFile, &f).ok();
        const auto write = [&](uint64_t at, const std::string& data) {
          if (!written) return;
          written = f->WriteAt(at, data).ok();
          Apply(&want, at, data);
        };
        for (int i = 0; i < 12; ++i) {
          write(want.size(), std::string(100000, static_cast<char>('a' + i)));
        }
        write(1000, "OVER MOVED OUT");
        write(3, "in");
        write(want.size() - 5, "at the end");
        if (written) {
          std::string got;
          ASSERT_TRUE(f->ReadAt(0, want.size() + 1, &got).ok() ||
                      faulty.injected());
          if (!faulty.injected()) {
            ASSERT_TRUE(got == want);
          }
          committed = journal.Commit();
        } else {
          journal.Discard();
        }
      }
      if (!faulty.injected()) {
        EXPECT_TRUE(committed.ok()) << committed.message();
        EXPECT_TRUE(env.File(kFile) == want);
        break;
      }
      if (!written) {
        EXPECT_EQ(env.File(kFile), before);
        EXPECT_FALSE(env.HasFile(kJournal));
        continue;
      }
      Journal::Recovery recovery;
      const Status r = Journal::Recover(&env, kJournal, &recovery);
      ASSERT_TRUE(r.ok()) << r.message();
      const bool complete =
          committed.ok() ||
          committed.message().find("is complete") != std::string::npos;
      EXPECT_TRUE(env.File(kFile) == (complete ? want : before))
          << committed.message() << " (" << env.File(kFile).size() << " bytes)";
      EXPECT_FALSE(env.HasFile(kJournal));
    }
  }
}

// The same long change with the power lost at each point of its commit,
// the disk keeping none, all, or any part of what was not synced: the
// recovery finds the file as before the change or as after it, whatever
// the unnamed file held.
TEST(JournalModel, APowerLossInALongChangeLeavesItWholeOrUndone) {
  using Survival = FaultInjectionEnv::Survival;
  const std::string before = "0123456789";
  std::string want = before;
  const auto run = [&](FaultInjectionEnv* env) {
    Journal journal(env, kJournal);
    std::unique_ptr<RandomAccessFile> f;
    if (!journal.OpenHeld(kFile, &f).ok()) return Status::Failure("open");
    want = before;
    const auto write = [&](uint64_t at, const std::string& data) {
      Apply(&want, at, data);
      return f->WriteAt(at, data);
    };
    for (int i = 0; i < 8; ++i) {
      RETURN_IF_ERROR(
          write(want.size(), std::string(100000, static_cast<char>('a' + i))));
    }
    RETURN_IF_ERROR(write(1000, "OVER MOVED OUT"));
    RETURN_IF_ERROR(write(3, "in"));
    return journal.Commit();
  };
  int points = 0;
  {
    FakeEnv env;
    env.SetFile(kFile, before);
    FaultInjectionEnv counting(&env);
    counting.PowerLossAt(0);
    ASSERT_TRUE(run(&counting).ok());
    points = counting.points();
  }
  ASSERT_GT(points, 8);
  for (int k = 1; k <= points; ++k) {
    for (const auto& [survival, seed] :
         std::vector<std::pair<Survival, uint32_t>>{{Survival::kDropAll, 0},
                                                    {Survival::kKeepAll, 0},
                                                    {Survival::kTearLast, 0},
                                                    {Survival::kSome, 1},
                                                    {Survival::kSome, 2},
                                                    {Survival::kPieces, 1},
                                                    {Survival::kPieces, 2},
                                                    {Survival::kPieces, 3},
                                                    {Survival::kPieces, 4},
                                                    {Survival::kPieces, 5},
                                                    {Survival::kPieces, 6}}) {
      SCOPED_TRACE("power lost at point " + std::to_string(k) + ", survival " +
                   std::to_string(static_cast<int>(survival)) + "/" +
                   std::to_string(seed));
      FakeEnv env;
      env.SetFile(kFile, before);
      FaultInjectionEnv losing(&env);
      losing.PowerLossAt(k);
      run(&losing).IgnoreError();  // the power goes
      ASSERT_TRUE(losing.crashed());
      for (const auto& [path, bytes] :
           losing.StateAfterPowerLoss(survival, seed)) {
        if (bytes) {
          env.SetFile(path, *bytes);
        } else if (env.HasFile(path)) {
          ASSERT_TRUE(env.RemoveFile(path).ok());
        }
      }
      Journal::Recovery recovery;
      const Status s = Journal::Recover(&env, kJournal, &recovery);
      ASSERT_TRUE(s.ok()) << s.message();
      const std::string& now = env.File(kFile);
      EXPECT_TRUE(now == before || now == want)
          << now.size() << " bytes, recovery " << static_cast<int>(recovery);
      EXPECT_FALSE(env.HasFile(kJournal));
    }
  }
}

// A change whose emptied journal could not be removed is complete, and so
// told; a power loss afterwards must not make the next run undo it: the
// emptying was made durable before the removal began. One whose journal
// could not be emptied is not committed: it is undone at once, and a power
// loss afterwards must not bring any of it back.
TEST(JournalModel, AChangeToldCompleteStaysSoThroughAPowerLoss) {
  using Survival = FaultInjectionEnv::Survival;
  const auto run = [](FaultInjectionEnv* env) {
    Journal journal(env, kJournal);
    std::unique_ptr<RandomAccessFile> f;
    RETURN_IF_ERROR(journal.OpenHeld(kFile, &f));
    RETURN_IF_ERROR(f->WriteAt(2, "ab"));
    RETURN_IF_ERROR(f->WriteAt(10, std::string(300000, 'x')));
    return journal.Commit();
  };
  for (const char* step : {"remove", "truncate"}) {
    SCOPED_TRACE(step);
    const bool committed = std::string(step) == "remove";
    int failing = 0;  // the operation that fails
    {
      FakeEnv env;
      env.SetFile(kFile, "0123456789");
      FaultInjectionEnv counting(&env);
      int ops = 0;
      counting.observer = [&](const std::string& path, const char* op) {
        ++ops;
        if (failing == 0 && path == kJournal && std::string(op) == step) {
          failing = ops;
        }
      };
      ASSERT_TRUE(run(&counting).ok());
    }
    ASSERT_GT(failing, 0);
    for (Survival survival : {Survival::kDropAll, Survival::kTearLast}) {
      FakeEnv env;
      env.SetFile(kFile, "0123456789");
      FaultInjectionEnv faulty(&env);
      faulty.PowerLossAt(1 << 30);  // files followed; the power goes after
      faulty.FailOperation(failing, Fault::kIoError);
      const Status s = run(&faulty);
      ASSERT_NE(s.message().find(committed ? "is complete" : "was undone"),
                std::string::npos)
          << s.message();
      const std::string want = env.File(kFile);
      ASSERT_EQ(want.size(), committed ? 300010u : 10u);
      for (const auto& [path, bytes] : faulty.StateAfterPowerLoss(survival)) {
        if (bytes) {
          env.SetFile(path, *bytes);
        } else if (env.HasFile(path)) {
          ASSERT_TRUE(env.RemoveFile(path).ok());
        }
      }
      Journal::Recovery recovery;
      ASSERT_TRUE(Journal::Recover(&env, kJournal, &recovery).ok());
      EXPECT_NE(recovery, Journal::Recovery::kFinished);
      EXPECT_TRUE(env.File(kFile) == want);
    }
  }
}

// Once Commit has returned, a power loss may undo the journal's removal,
// whose directory is not synced: what comes back is the emptied journal,
// never the marked one, so the next run keeps the files and removes it
// without a word (it tells of no kept change the run already told of).
TEST(JournalModel, APowerLossAfterACommitBringsBackNoMarkedJournal) {
  using Survival = FaultInjectionEnv::Survival;
  for (Survival survival :
       {Survival::kDropAll, Survival::kKeepAll, Survival::kTearLast,
        Survival::kSome, Survival::kPieces}) {
    SCOPED_TRACE(static_cast<int>(survival));
    FakeEnv env;
    env.SetFile(kFile, "0123456789");
    FaultInjectionEnv losing(&env);
    losing.PowerLossAt(1 << 30);  // files followed; the power goes after
    {
      Journal journal(&losing, kJournal);
      std::unique_ptr<RandomAccessFile> f;
      ASSERT_TRUE(journal.OpenHeld(kFile, &f).ok());
      ASSERT_TRUE(f->WriteAt(2, "ab").ok());
      ASSERT_TRUE(f->WriteAt(10, std::string(300000, 'x')).ok());
      ASSERT_TRUE(journal.Commit().ok());
    }
    const std::string want = env.File(kFile);
    for (const auto& [path, bytes] : losing.StateAfterPowerLoss(survival, 1)) {
      if (bytes) {
        env.SetFile(path, *bytes);
      } else if (env.HasFile(path)) {
        ASSERT_TRUE(env.RemoveFile(path).ok());
      }
    }
    Journal::Recovery recovery;
    ASSERT_TRUE(Journal::Recover(&env, kJournal, &recovery).ok());
    EXPECT_TRUE(recovery == Journal::Recovery::kNone ||
                recovery == Journal::Recovery::kRemoved)
        << static_cast<int>(recovery);
    EXPECT_TRUE(env.File(kFile) == want);
    EXPECT_FALSE(env.HasFile(kJournal));
  }
}

}  // namespace
}  // namespace platform
