// SPDX-License-Identifier: MIT
// Recovery of a journal made by a real change and then damaged as the
// input says (bytes changed, its hashes made good again or not, cut
// short, sectors zeroed), over the files it left or changed as well: no
// input crashes it, and a refusal writes no file.
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/coding.h"
#include "platform/fake_env.h"
#include "platform/fault_injection_env.h"
#include "platform/journal.h"

namespace {

constexpr char kJournal[] = "C:\\BBS\\KESTRAVA.JNL";
constexpr char kBad[] = "C:\\BBS\\KESTRAVA.BAD";
constexpr char kFile[] = "C:\\BBS\\DATA.BBS";
constexpr char kOther[] = "C:\\BBS\\OTHER.BBS";

// Hashes the journal's header and body again, so that a changed number
// reaches the rules instead of failing its hash.
void Reseal(std::string* j) {
  if (j->size() < 27) return;
  const uint64_t length = platform::DecodeFixed64(j->data() + 3);
  if (length < 27 || length > j->size()) return;
  platform::EncodeFixed64(j->data() + 11, platform::Hash64(j->data(), 11));
  platform::EncodeFixed64(j->data() + length - 8,
                          platform::Hash64(j->data(), length - 8));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 3) return 0;
  platform::FakeEnv env;
  env.SetFile(kFile, std::string(600, 'o'));
  env.SetFile(kOther, "OTHERFILE");
  {
    // A change over both files, stopped at one of its writes.
    platform::FaultInjectionEnv crashing(&env);
    crashing.CrashAtWrite(1 + data[0] % 6);
    platform::Journal journal(&crashing, kJournal);
    std::unique_ptr<platform::RandomAccessFile> f;
    if (!journal.OpenHeld(kFile, &f).ok()) return 0;
    f->WriteAt(508, "NEWBYTES").IgnoreError();
    f->WriteAt(600, std::string(300 + data[1], 'a')).IgnoreError();
    f->Close().IgnoreError();
    if (!journal.OpenHeld(kOther, &f).ok()) return 0;
    f->WriteAt(0, "other").IgnoreError();
    f->Close().IgnoreError();
    journal.SetNote("the lines");
    journal.Commit().IgnoreError();
  }
  if (!env.HasFile(kJournal)) return 0;
  std::string j = env.File(kJournal);
  std::string file = env.File(kFile);
  const uint8_t how = data[2];
  // The rest: edits of three bytes each, an offset and a value, to the
  // journal (or to the file when the offset's top bit is set).
  for (size_t at = 3; at + 3 <= size; at += 3) {
    const size_t offset = (size_t{data[at]} << 8 | data[at + 1]) & 0x7fff;
    std::string& target = (data[at] & 0x80) ? file : j;
    if (target.empty()) continue;
    target[offset % target.size()] = static_cast<char>(data[at + 2]);
  }
  if (how & 1) Reseal(&j);
  if (how & 2) j.resize(j.size() * (how >> 4) / 16);
  if ((how & 4) && j.size() > 512)
    j.replace(512, std::min<size_t>(512, j.size() - 512),
              std::min<size_t>(512, j.size() - 512), '\0');
  if (how & 8) file += "POST";
  env.SetFile(kJournal, j);
  env.SetFile(kFile, file);
  const std::string other = env.File(kOther);
  platform::Journal::Recovery recovery;
  const platform::Status s = platform::Journal::Recover(
      &env, kJournal, &recovery, {kFile, kOther}, kBad, {kOther});
  if (!s.ok()) {
    // Refused: nothing written, the journal kept or set aside whole.
    if (env.File(kFile) != file || env.File(kOther) != other) __builtin_trap();
    const bool kept = env.HasFile(kJournal) && env.File(kJournal) == j;
    const bool aside = env.HasFile(kBad) && env.File(kBad) == j;
    if (!kept && !aside) __builtin_trap();
  }
  return 0;
}
