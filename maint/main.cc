// kestrava: the sysop's maintenance program for paid membership periods.
#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>

#include <unistd.h>

#include "maint/board_check.h"
#include "maint/run_context.h"
#include "maint/startup.h"
#include "platform/command_tail.h"
#include "platform/console.h"
#include "platform/env.h"

namespace {

// An allocation that fails ends the run at once with the one-line failure
// message and exit status 1. No exception is thrown: on a machine that is
// out of memory, throwing one may itself fail and abort. A change in
// progress is left as a killed run leaves it.
void EndOutOfMemory() {
  std::fflush(stdout);
  static const char kMessage[] = "kestrava: out of memory\n";
  ssize_t written = write(STDERR_FILENO, kMessage, sizeof kMessage - 1);
  (void)written;
  _exit(platform::kExitFailure);
}

}  // namespace

int main(int argc, char** argv) {
  std::set_new_handler(EndOutOfMemory);
  // Before anything else: no file is looked at and nothing is logged.
  if (argc >= 2) {
    const std::string option = argv[1];
    if (option == "--help" || option == "-h") {
      std::fputs(maint::HelpText().c_str(), stdout);
      return platform::kExitDone;
    }
    if (option == "--version" || option == "-V") {
      std::fputs(maint::VersionText().c_str(), stdout);
      return platform::kExitDone;
    }
    // The board check reads what a command would and writes nothing.
    if (option == maint::kCheckOption) {
      std::setlocale(LC_ALL, "");
      platform::Console* console = platform::DefaultConsole();
      const int exit_status =
          maint::CheckBoard(platform::DefaultEnv(), console);
      // A report that did not reach its reader is no report.
      if (const int error = console->WriteFailure()) {
        std::fprintf(stderr, "kestrava: cannot write to standard output: %s\n",
                     std::strerror(error));
        return platform::kExitFailure;
      }
      return exit_status;
    }
  }
  std::setlocale(LC_ALL, "");
  // A closed screen pipe or printer reports a failed write, not a signal;
  // so does a write past the file size limit, which the post then undoes.
  std::signal(SIGPIPE, SIG_IGN);
  std::signal(SIGXFSZ, SIG_IGN);
  platform::Status status;
  try {
    maint::RunContext ctx(platform::DefaultEnv(), platform::DefaultConsole());
    status = maint::RunMaintenance(&ctx, platform::CommandTail(argc, argv));
  } catch (const std::bad_alloc&) {
    // What the new handler does not see (an array length beyond any size).
    EndOutOfMemory();
  }
  std::fflush(stdout);
  if (status.ok() || status.ended()) return status.exit_status();
  std::fprintf(stderr, "kestrava: %s\n", status.message().c_str());
  return status.exit_status();
}
