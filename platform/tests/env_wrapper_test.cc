// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/env.h"

namespace platform {
namespace {

// Answers every call itself and notes its name, so that a call that the
// wrapper does not hand on (and Env's default answers, often by calling
// something else) shows.
class RecordingEnv : public Env {
 public:
  // Names in order of arrival. The test compares the whole list, so a call that is dropped,
  // doubled or out of place fails it.
  std::vector<std::string> calls;

  bool FileExists(const std::string&) override {
    Note("FileExists");
    return true;
  }
  // The out parameter stays untouched here, as in the other methods that open or lock something;
  // the returned failure alone proves the call arrived.
  Status OpenRandomAccess(const std::string&, AccessMode,
                          std::unique_ptr<RandomAccessFile>*) override {
    return Noted("OpenRandomAccess");
  }
  Status CreateWritable(const std::string&,
                        std::unique_ptr<WritableFile>*) override {
    return Noted("CreateWritable");
  }
  Status OpenAppendable(const std::string&,
                        std::unique_ptr<WritableFile>*) override {
    return Noted("OpenAppendable");
  }
  Status ReadWholeFile(const std::string&, std::string*) override {
    return Noted("ReadWholeFile");
  }
  Status OpenPrinter(const std::string&,
                     std::unique_ptr<WritableFile>*) override {
    return Noted("OpenPrinter");
  }
  // Only the year is set to a known value, and it is the one field the test compares.
  LocalTime Now() override {
    Note("Now");
    LocalTime t;
    t.year = 1991;
    return t;
  }
  Status RemoveFile(const std::string&) override { return Noted("RemoveFile"); }
  Status SyncDirectoryOf(const std::string&) override {
    return Noted("SyncDirectoryOf");
  }
  Status TryLockFile(const std::string&, uint64_t, uint64_t,
                     std::unique_ptr<FileLock>*) override {
    return Noted("TryLockFile");
  }
  // Returns nothing, so the noted name is the only evidence of the call. It does not sleep, which
  // keeps the test fast.
  void SleepForMicroseconds(int) override { Note("SleepForMicroseconds"); }
  void HoldInterrupts() override { Note("HoldInterrupts"); }
  int PendingInterrupt() override {
    Note("PendingInterrupt");
    return 15;
  }
  // Fills the out parameter even though it returns a failure, so that one call shows both the
  // pointer and the Status passing through the wrapper.
  Status FileSize(const std::string&, uint64_t* size) override {
    *size = 7;
    return Noted("FileSize");
  }
  bool ParentDirectoryExists(const std::string&) override {
    Note("ParentDirectoryExists");
    return false;
  }
  Status LookUpFile(const std::string&, FileFacts* facts) override {
    facts->kind = "recorded";
    return Noted("LookUpFile");
  }
  // assign replaces whatever the vector held, so the caller sees exactly one path.
  Status FindEveryCase(const std::string&,
                       std::vector<std::string>* paths) override {
    paths->assign(1, "a");
    return Noted("FindEveryCase");
  }
  Status IdentifyFile(const std::string&, FileIdentity* id) override {
    id->inode = 42;
    return Noted("IdentifyFile");
  }
  Status CreateExclusive(const std::string&, const std::string&,
                         std::unique_ptr<WritableFile>*) override {
    return Noted("CreateExclusive");
  }
  Status RenameFile(const std::string&, const std::string&) override {
    return Noted("RenameFile");
  }

 private:
  // A failure no default of Env gives, so that a result made up by the
  // wrapper or by Env's defaults cannot pass for the target's.
  void Note(const char* name) { calls.push_back(name); }
  // Puts the method's name in both the call list and the message, so FileSize yields "recorded
  // FileSize" and each result can be traced to the method that made it.
  Status Noted(const char* name) {
    Note(name);
    return Status::Failure(std::string("recorded ") + name);
  }
};

// Every method of Env reaches the wrapped Env once, with its own result.
// A method Env gains belongs in this table too.
TEST(EnvWrapper, HandsEveryCallToTheWrappedEnv) {
  // Declared before the wrapper that is given its address, so it is destroyed after it.
  RecordingEnv target;
  EnvWrapper wrapper(&target);
  // Calls go through the base class, so a method that EnvWrapper does not override runs Env's own
  // version, and the recorder's list or results show the difference.
  Env* env = &wrapper;
  std::unique_ptr<RandomAccessFile> file;
  std::unique_ptr<WritableFile> out;
  std::unique_ptr<FileLock> lock;
  std::string text;
  uint64_t size = 0;
  FileFacts facts;
  FileIdentity id;
  std::vector<std::string> failures;
  // Keeps only the message, which is enough to identify the method. Taking the Status as an
  // argument also uses the [[nodiscard]] result.
  const auto told = [&](const Status& s) { failures.push_back(s.message()); };

  // From here to RenameFile, the order of calls must match the list in want. The path arguments
  // are placeholders, since the recorder ignores them.
  EXPECT_TRUE(env->FileExists("A"));
  told(env->OpenRandomAccess("A", AccessMode::kReadWrite, &file));
  told(env->CreateWritable("A", &out));
  told(env->OpenAppendable("A", &out));
  told(env->ReadWholeFile("A", &text));
  told(env->OpenPrinter("PRN", &out));
  EXPECT_EQ(env->Now().year, 1991);
  told(env->RemoveFile("A"));
  told(env->SyncDirectoryOf("A"));
  told(env->TryLockFile("A", 406, 2, &lock));
  env->SleepForMicroseconds(1);
  env->HoldInterrupts();
  EXPECT_EQ(env->PendingInterrupt(), 15);
  told(env->FileSize("A", &size));
  // size started at 0, so the 7 was written by the target through the pointer handed on.
  EXPECT_EQ(size, 7u);
  EXPECT_FALSE(env->ParentDirectoryExists("A"));
  told(env->LookUpFile("A", &facts));
  EXPECT_EQ(facts.kind, "recorded");
  std::vector<std::string> spellings;
  told(env->FindEveryCase("A", &spellings));
  EXPECT_EQ(spellings, std::vector<std::string>{"a"});
  told(env->IdentifyFile("A", &id));
  EXPECT_EQ(id.inode, 42u);
  told(env->CreateExclusive("A", "B", &out));
  told(env->RenameFile("A", "B"));

  // One entry for each call above, in the same order; a new call needs its name at the matching
  // place.
  const std::vector<std::string> want = {"FileExists",
                                         "OpenRandomAccess",
                                         "CreateWritable",
                                         "OpenAppendable",
                                         "ReadWholeFile",
                                         "OpenPrinter",
                                         "Now",
                                         "RemoveFile",
                                         "SyncDirectoryOf",
                                         "TryLockFile",
                                         "SleepForMicroseconds",
                                         "HoldInterrupts",
                                         "PendingInterrupt",
                                         "FileSize",
                                         "ParentDirectoryExists",
                                         "LookUpFile",
                                         "FindEveryCase",
                                         "IdentifyFile",
                                         "CreateExclusive",
                                         "RenameFile"};
  EXPECT_EQ(target.calls, want);
  std::vector<std::string> want_failures;
  // Derives the expected messages from want, so a method that returns a Status has to be added
  // only there.
  for (const std::string& name : want) {
    // These six return a bool, a time, a number or nothing, so they never went through told. Of
    // the 20 names, 14 remain.
    if (name == "FileExists" || name == "Now" ||
        name == "SleepForMicroseconds" || name == "HoldInterrupts" ||
        name == "PendingInterrupt" || name == "ParentDirectoryExists") {
      continue;
    }
    want_failures.push_back("recorded " + name);
  }
  // Catches a Status that was replaced on the way back, even where the call itself reached the
  // target.
  EXPECT_EQ(failures, want_failures);
}

}  // namespace
}  // namespace platform
