// SPDX-License-Identifier: MIT
// Any template file loads into 1 to 50 blocks of at most 255 characters that
// end with the tear line, and the loaded notice posts as one whole message.
#include <cstddef>
#include <cstdint>
#include <string>

#include "maint/messages/message_base.h"
#include "maint/messages/message_template.h"
#include "platform/fake_env.h"
#include "platform/first_failure.h"
#include "platform/journal.h"

namespace {

// The leading CR LF is part of the match, so the tear line must stand at the start of its own
// line.
const char kTearLine[] = "\r\n---  Tollivar v0.20 by Orvendel";

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  platform::FakeEnv env;
  env.SetFile("Warning.msg",
              std::string(reinterpret_cast<const char*>(data), size));
  maint::MessageTemplate tmpl;
  if (!maint::LoadTemplate(&env, "Warning.msg", &tmpl).ok()) __builtin_trap();
  const int count = tmpl.blockCount;
  if (count < 1 || count > maint::kMaxTemplateBlocks) __builtin_trap();
  std::string running;
  // Text fills the slots from 1 without gaps: each block before the last is full, the last holds
  // at least one character, and slots past the count stay empty. A running text of 600 characters
  // would be 255, 255 and 90.
  for (int block = 1; block <= maint::kMaxTemplateBlocks; ++block) {
    const std::string& slot = tmpl.slots[block];
    if (block > count) {
      if (!slot.empty()) __builtin_trap();
      continue;
    }
    if (slot.empty() || slot.size() > maint::kTemplateBlockSize) {
      __builtin_trap();
    }
    if (block < count && slot.size() != maint::kTemplateBlockSize) {
      __builtin_trap();
    }
    running += slot;
  }
  // The tear line may straddle two blocks, so the check needs the joined text.
  const std::string tear = kTearLine;
  if (running.size() < tear.size() ||
      running.compare(running.size() - tear.size(), tear.size(), tear) != 0) {
    __builtin_trap();
  }

  // An empty message base takes the notice as message 1.
  env.SetFile("MSGINFO.BBS", std::string(406, '\0'));
  // These start empty, so the sizes checked below are exactly what one post adds.
  for (const char* name :
       {"MSGTXT.BBS", "MSGHDR.BBS", "MSGTOIDX.BBS", "MSGIDX.BBS"}) {
    env.SetFile(name, "");
  }
  maint::MessageBaseSettings base;
  base.sysopName = "Mara Quill";
  // A length byte, then the name, padded with spaces to the 36 bytes of one MSGTOIDX.BBS entry.
  std::string recipient(36, ' ');
  recipient[0] = 4;
  recipient.replace(1, 4, "JOHN");
  platform::Journal journal(&env, "KESTRAVA.JNL");
  platform::Status posted =
      maint::PostMessage(&env, &journal, base, recipient, tmpl);
  // Commit runs only after a successful post, but Close runs either way, and a failure of any of
  // them traps.
  if (posted.ok()) posted = journal.Commit();
  if (!platform::FirstFailure({posted, journal.Close()}).ok()) {
    __builtin_trap();
  }
  if (env.File("MSGTXT.BBS").size() != static_cast<size_t>(count) * 256 ||
      env.File("MSGHDR.BBS").size() != 187 ||
      env.File("MSGTOIDX.BBS").size() != 36 ||
      env.File("MSGIDX.BBS").size() != 3) {
    __builtin_trap();
  }
  const std::string& header = env.File("MSGHDR.BBS");
  // The subject's length is at byte 114 and its text starts at 115; 72 characters end exactly at
  // the header's 187 bytes. The text must be a prefix of slot 0.
  const size_t subject_length = static_cast<uint8_t>(header[114]);
  if (subject_length > 72 || header.compare(115, subject_length, tmpl.slots[0],
                                            0, subject_length) != 0) {
    __builtin_trap();
  }
  return 0;
}
