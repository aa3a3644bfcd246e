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
      EXPECT_EQ(recovery, Journal::Recovery::kUndone);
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

std::string HandMadeJournal(const FileIdentity& id, uint64_t old_length,
                            uint64_t new_length,
                            const std::vector<HandRange>& ranges) {
  std::string out = "KJ\x04";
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
  put(old_length, 8);
  put(new_length, 8);
  put(ranges.size(), 4);
  for (const HandRange& r : ranges) {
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
  const size_t length = out.size() + 8;
  for (int b = 0; b < 8; ++b) out[3 + b] = static_cast<char>(length >> (8 * b));
  const uint64_t header = Hash64(out.data(), 11);
  for (int b = 0; b < 8; ++b)
    out[11 + b] = static_cast<char>(header >> (8 * b));
  put(Hash64(out.data(), out.size()), 8);
  return out;
}

// A journal whose hashes hold but whose ranges do not describe a change
// this program makes is set aside, never applied: a range that runs past
// the end of the numbers (and so seems to end early), and an appended
// part with a hole in it, whose bytes no hash covers (an undo would cut
// off whatever another program wrote there). The same journal with the
// appended part whole is undone, as a control of the hand-made layout.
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

}  // namespace
}  // namespace platform
