// SPDX-License-Identifier: MIT
// Posts a notice into the host's Hudson-style message base.
#ifndef MAINT_MESSAGES_MESSAGE_BASE_H_
#define MAINT_MESSAGES_MESSAGE_BASE_H_

#include <string>

#include "maint/messages/message_template.h"
#include "platform/journal.h"
#include "platform/status.h"

namespace maint {

inline constexpr char kMessageInfoFileName[] = "MSGINFO.BBS";

// Where the base lies and who sends its notices.
struct MessageBaseSettings {
  std::string bbsDirectory;  // empty or ending in "\"
  std::string sysopName;
};

// Posts one private message from sysopName to the caller on board 1 as part
// of the journal's change in progress: the five files are opened and read
// through it, the clock and what is missing found on `env`. `recipient` is the
// caller's 36-byte name field as the user record holds it (the length byte and
// the 35 name places). Writes blocks 1 to tmpl.blockCount of tmpl. Everything
// that can refuse the post is checked before its first write.
platform::Status PostMessage(platform::Env* env, platform::Journal* journal,
                             const MessageBaseSettings& base,
                             const std::string& recipient,
                             const MessageTemplate& tmpl);

}  // namespace maint

#endif  // MAINT_MESSAGES_MESSAGE_BASE_H_
