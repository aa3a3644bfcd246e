// SPDX-License-Identifier: MIT
// What start-up hands the commands: the settings, the log, the templates and
// today. Start-up fills it once; the commands only read it.
#ifndef MAINT_SESSION_RUN_CONTEXT_H_
#define MAINT_SESSION_RUN_CONTEXT_H_

#include <cstdint>
#include <string>

#include "maint/config/activity_log.h"
#include "maint/config/settings.h"
#include "maint/messages/message_template.h"
#include "platform/console.h"
#include "platform/env.h"

namespace maint {

struct RunContext {
  RunContext(platform::Env* e, platform::Console* c)
      : env(e), console(c), log(e, "") {}

  platform::Env* env;
  platform::Console* console;
  // A command takes its own values from the dispatcher (see the command
  // table); from here it hands only the board's paths and names on, to the
  // board session, the date store and the board check.
  Settings settings;
  ActivityLog log;
  std::string userFilePath;  // bbsDirectory + "USERS.BBS"
  int32_t today = 0;         // today's DayNumber, taken once at start-up
  TemplateStores templates;

  // Shows one screen line.
  void Show(const std::string& line) const { console->Write(line + "\n"); }
};

}  // namespace maint

#endif  // MAINT_SESSION_RUN_CONTEXT_H_
