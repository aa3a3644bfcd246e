// What start-up hands the commands: the settings, the log, the templates,
// today and the command words. Filled once, read-only after (but for the add
// command's copy of its level template into the working template).
#ifndef MAINT_RUN_CONTEXT_H_
#define MAINT_RUN_CONTEXT_H_

#include <cstdint>
#include <string>

#include "maint/activity_log.h"
#include "maint/command_words.h"
#include "maint/messages/message_template.h"
#include "maint/settings.h"
#include "platform/console.h"
#include "platform/env.h"

namespace maint {

struct RunContext {
  RunContext(platform::Env* e, platform::Console* c)
      : env(e), console(c), log(e, "") {}

  platform::Env* env;
  platform::Console* console;
  Settings settings;
  ActivityLog log;
  std::string userFilePath;  // bbsDirectory + "USERS.BBS"
  int32_t today = 0;         // today's DayNumber at start-up
  TemplateStores templates;
  CommandWords words;

  // Shows one screen line.
  void Show(const std::string& line) { console->Write(line + "\n"); }
};

}  // namespace maint

#endif  // MAINT_RUN_CONTEXT_H_
