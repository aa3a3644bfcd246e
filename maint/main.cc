// kestrava: the sysop's maintenance program for paid membership periods.
#include <clocale>
#include <csignal>
#include <cstdio>

#include "maint/run_context.h"
#include "maint/startup.h"
#include "platform/command_tail.h"
#include "platform/console.h"
#include "platform/env.h"

int main(int argc, char** argv) {
  std::setlocale(LC_ALL, "");
  // A closed screen pipe or printer reports a failed write, not a signal;
  // so does a write past the file size limit, which the post then undoes.
  std::signal(SIGPIPE, SIG_IGN);
  std::signal(SIGXFSZ, SIG_IGN);
  maint::RunContext ctx(platform::DefaultEnv(), platform::DefaultConsole());
  platform::Status status =
      maint::RunMaintenance(&ctx, platform::CommandTail(argc, argv));
  std::fflush(stdout);
  if (status.ok() || status.ended()) return status.exit_status();
  std::fprintf(stderr, "kestrava: %s\n", status.message().c_str());
  return status.exit_status();
}
