// Temporary until the template loader lands.
#include "maint/messages/message_template.h"

namespace maint {

platform::Status LoadTemplate(platform::Env*, const std::string&,
                              MessageTemplate* tmpl) {
  tmpl->blockCount = 1;
  return platform::Status::OK();
}

int16_t UseLevelTemplate(TemplateStores*, int, int* level_used) {
  *level_used = 0;
  return 0;
}

}  // namespace maint
