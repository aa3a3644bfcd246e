// SPDX-License-Identifier: MIT
// A notice as the host's message base stores it: the subject and up to 50
// text blocks of at most 255 characters, ending with the tear line.
#ifndef MAINT_MESSAGES_MESSAGE_TEMPLATE_H_
#define MAINT_MESSAGES_MESSAGE_TEMPLATE_H_

#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "board/message_base_format.h"
#include "board/user_record.h"
#include "platform/env.h"
#include "platform/status.h"

namespace maint {

inline constexpr int kMaxTemplateBlocks = 50;
// A template's text is cut into the base's text blocks.
inline constexpr size_t kTemplateBlockSize = board::kTextBlockPlaces;

struct MessageTemplate {
  // Slot 0 is the subject; slots 1 to blockCount are the text blocks.
  std::array<std::string, kMaxTemplateBlocks + 1> slots;
  int16_t blockCount = 0;  // 0: never loaded
  // Text lines of the file that the notice holds; `cut` when the file has
  // more, which do not fit into 50 blocks with the tear line.
  int lineCount = 0;
  bool cut = false;
};

// Reads a template file (CP437; lines end in CR LF, CR or LF; Ctrl-Z ends
// it) into *tmpl, replacing what it held. The caller has checked that the
// file exists.
platform::Status LoadTemplate(platform::Env* env, const std::string& file_name,
                              MessageTemplate* tmpl);

// What the markers of a notice become when it is posted: "[expdat]" the
// expiration date, "[daysleft]" the days from today to it, "[name]" the
// caller's name, "[level]" the caller's security level.
struct NoticeMarkers {
  std::string expdat;
  std::string daysleft;
  std::string name;
  std::string level;
};

// The markers' texts for a caller whose date is `expiry` on day `today`.
NoticeMarkers MarkersFor(int32_t expiry, int32_t today, const std::string& name,
                         int security_level);

// The notice with every marker of its subject and text replaced, packed
// into blocks again. A text that no longer fits into 50 blocks with its
// tear line loses its last whole lines, so it still ends with the tear
// line. A notice without markers comes back as it is.
MessageTemplate WithMarkers(const MessageTemplate& tmpl,
                            const NoticeMarkers& markers);
// False when WithMarkers gives the notice back as it is, so that it can
// be posted without a copy.
bool HasMarkers(const MessageTemplate& tmpl);

// Packs a notice's running text (its body lines, each ended by CR LF) and
// the closing tear line into blocks; lines that do not fit are left off.
// Sets blockCount; the subject is left as it is.
void PackNoticeText(std::string body, MessageTemplate* tmpl);
// The text that closes every notice: CR LF and the tear line, which names
// this program.
std::string NoticeClosingText();
// How many characters of body text a notice holds beside its tear line.
size_t NoticeBodyRoom();

// The templates of a run, under their own names: filled at start-up and
// read-only after.
struct TemplateStores {
  MessageTemplate warning;  // "Warning.msg"
  MessageTemplate expired;  // "Expired.msg"
  // "Subscrb0.msg" (every level without its own) to "Subscrb5.msg".
  std::array<MessageTemplate, board::kPaidLevels + 1> levels;
  // The reminder stages' own templates that were found ("Warn30.msg"),
  // with their days.
  std::vector<std::pair<int16_t, MessageTemplate>> stages;
  MessageTemplate grace;  // "Grace.msg"; blockCount 0 when there is none

  // The reminder of the stage `days` days ahead: its own template, or
  // "Warning.msg".
  const MessageTemplate& ForStage(int16_t days) const;

  // The welcome notice for upgrade level `level` (1 to 5): the level's own
  // template, or level 0's when the level has none. Sets *level_used. The
  // result has blockCount 0 when level 0 has no template either.
  const MessageTemplate& ForLevel(int level, int* level_used) const;
};

}  // namespace maint

#endif  // MAINT_MESSAGES_MESSAGE_TEMPLATE_H_
