// Posts a notice into the host's Hudson-style message base.
#ifndef MAINT_MESSAGES_MESSAGE_BASE_H_
#define MAINT_MESSAGES_MESSAGE_BASE_H_

#include <string>

#include "maint/messages/message_template.h"
#include "maint/settings.h"
#include "platform/env.h"
#include "platform/status.h"

namespace maint {

// Posts one private message from settings.sysopName to the caller on board
// 1. `recipient` is the caller's 36-byte name field as the user record holds
// it (the length byte and the 35 name places). Writes blocks 1 to
// block_count of tmpl. Each of the five files is opened, used and closed in
// turn.
platform::Status PostMessage(platform::Env* env, const Settings& settings,
                             const std::string& recipient,
                             const MessageTemplate& tmpl, int block_count);

}  // namespace maint

#endif  // MAINT_MESSAGES_MESSAGE_BASE_H_
