// SPDX-License-Identifier: MIT
// kestrava --notices [FIRST LAST]: the notices this program posted, read
// back from the message base, newest first; --notices --text NUMBER: one
// notice's text as the member reads it. Writes nothing.
#ifndef MAINT_COMMANDS_NOTICES_H_
#define MAINT_COMMANDS_NOTICES_H_

#include <cstdint>
#include <string>
#include <vector>

#include "board/message_records.h"
#include "maint/config/data_formats.h"
#include "maint/config/settings.h"
#include "platform/console.h"
#include "platform/env.h"
#include "platform/status.h"

namespace maint {

inline constexpr char kNoticesOption[] = "--notices";
inline constexpr char kNoticeTextOption[] = "--text";

// One notice as its header tells it; texts are CP437 as stored.
struct PostedNotice {
  int16_t number = 0;
  std::string date;  // mm-dd-yy
  std::string time;  // hh:mm
  std::string to;    // the recipient's name
  std::string subject;
  bool received = false;  // the recipient has read it
};

// Whether a message is one of this program's notices: not deleted, on the
// notices' board, from SYSOPNAME, its text ending in this program's tear
// line. `text_end` is the end of the message's text (at least its last 33
// characters, or all of it). A message that another program or the sysop
// posted under the same name carries no such tear line.
bool IsNotice(const board::MessageHeader& header, const std::string& text_end,
              const Settings& settings);

// The message's running text: the used characters of its blocks joined;
// only the last `last_blocks` of them when that is not 0.
platform::Status ReadMessageText(platform::RandomAccessFile* text_file,
                                 const board::MessageHeader& header,
                                 int last_blocks, std::string* text);

// The text as lines of the member's screen: CR LF (or a CR or LF alone)
// ends a line; no line end is kept.
std::vector<std::string> MessageLines(const std::string& text);

// NUMBER of --text, refused with what is wrong with it.
platform::Status CheckNoticeNumber(const std::string& word);

// The whole run. `name`: the recipient, first and last name in upper case
// with one blank between, or empty for all; `text_number`: the notice to
// show, or 0 for the list; `rows`: the list as rows of `format`.
platform::Status ShowNotices(platform::Env* env, platform::Console* console,
                             const std::string& name, int text_number,
                             bool rows, DataFormat format);

}  // namespace maint

#endif  // MAINT_COMMANDS_NOTICES_H_
