// A notice as the host's message base stores it: the subject and up to 50
// text blocks of at most 255 characters, ending with the tear line.
#ifndef MAINT_MESSAGES_MESSAGE_TEMPLATE_H_
#define MAINT_MESSAGES_MESSAGE_TEMPLATE_H_

#include <array>
#include <cstdint>
#include <string>

#include "platform/env.h"
#include "platform/status.h"

namespace maint {

inline constexpr int kMaxTemplateBlocks = 50;
inline constexpr size_t kTemplateBlockSize = 255;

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

// The templates of a run, under their own names: filled at start-up and
// read-only after.
struct TemplateStores {
  MessageTemplate warning;                // "Warning.msg"
  MessageTemplate expired;                // "Expired.msg"
  std::array<MessageTemplate, 6> levels;  // "Subscrb0.msg" to "Subscrb5.msg"

  // The welcome notice for upgrade level `level` (1 to 5): the level's own
  // template, or level 0's when the level has none. Sets *level_used. The
  // result has blockCount 0 when level 0 has no template either.
  const MessageTemplate& ForLevel(int level, int* level_used) const;
};

}  // namespace maint

#endif  // MAINT_MESSAGES_MESSAGE_TEMPLATE_H_
