// SPDX-License-Identifier: MIT
// Posts a notice into the host's Hudson-style message base.
#ifndef MAINT_MESSAGES_MESSAGE_BASE_H_
#define MAINT_MESSAGES_MESSAGE_BASE_H_

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "board/message_base_format.h"
#include "board/message_records.h"
#include "maint/messages/message_template.h"
#include "platform/journal.h"
#include "platform/status.h"

namespace maint {

inline constexpr char kMessageInfoFileName[] = "MSGINFO.BBS";

// Where the base lies and who sends its notices.
struct MessageBaseSettings {
  std::string bbsDirectory;  // empty or ending in "\"
  std::string sysopName;
  int board = 1;  // NOTICEBOARD: the board the notices go to, 1 to 200
};

// Posts the notices of a change into the base, one after another. The
// first post of a change reads the base: finds its five files, reads and
// checks the totals and refuses a damaged base. The base is locked for
// the whole change, so only the change's own posts, which keep it whole,
// come after that one: the writer keeps the files open and their lengths
// and the totals in memory, and every later post is checked against
// those (the limits of the words and of the files, the notice itself)
// before its first write. Forget() ends that: the change ended, or the
// lock was let go, and the next post reads the base again.
class MessageBaseWriter {
 public:
  // The clock and what is missing are found on `env`; the five files are
  // opened and read through `journal`.
  MessageBaseWriter(platform::Env* env, platform::Journal* journal,
                    MessageBaseSettings base);

  // One private message from sysopName to the caller on the notices'
  // board (board 1 unless NOTICEBOARD names another), as part
  // of the journal's change in progress. `recipient` is the caller's
  // 36-byte name field as the user record holds it (the length byte and
  // the 35 name places). Writes blocks 1 to tmpl.blockCount of tmpl.
  // Everything that can refuse the post is checked before its first
  // write; a refused post writes nothing.
  platform::Status Post(const std::string& recipient,
                        const MessageTemplate& tmpl);

  // The next post reads the base again.
  void Forget();

 private:
  // The first post's reading of the base, in the order its refusals are
  // told: the appended files' lengths, the limits they set, the totals.
  platform::Status FindFiles();
  platform::Status ReadTotals();
  platform::Status OpenFiles();
  void BuildHeader(const std::string& recipient, const MessageTemplate& tmpl,
                   int16_t number, uint16_t first_block);

  platform::Env* env_;
  platform::Journal* journal_;
  MessageBaseSettings base_;
  std::array<std::string, board::kMessageBaseFiles> paths_;
  // Whether the fields below hold the base as this change left it.
  bool known_ = false;
  std::array<std::unique_ptr<platform::RandomAccessFile>,
             board::kMessageBaseFiles>
      files_;
  std::array<uint64_t, board::kMessageBaseFiles> sizes_{};
  board::MessageInfo totals_;
  // A post's records, built in place each time.
  board::MessageHeader header_;
  board::MessageIndex index_;
  std::string text_;
};

// One post as above, the base read for it alone.
platform::Status PostMessage(platform::Env* env, platform::Journal* journal,
                             const MessageBaseSettings& base,
                             const std::string& recipient,
                             const MessageTemplate& tmpl);

}  // namespace maint

#endif  // MAINT_MESSAGES_MESSAGE_BASE_H_
