// SPDX-License-Identifier: MIT
// kestrava: the sysop's maintenance program for paid membership periods.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "maint/commands/command_table.h"
#include "maint/exit_status.h"
#include "maint/session/run_context.h"
#include "maint/startup.h"
#include "platform/console.h"
#include "platform/env.h"
#include "platform/working_directory.h"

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
  _exit(maint::kExitFailure);
}

// The one line on stderr of a run that did not end as it should.
int Complain(const std::string& line, int exit_status) {
  std::fflush(stdout);
  std::fprintf(stderr, "kestrava: %s\n", line.c_str());
  return exit_status;
}

// An option that runs alone, and what it wrote reached its reader.
int RunAlone(const maint::DispatchEntry& entry, const maint::CommandLine& line,
             platform::Env* env, platform::Console* console) {
  const int exit_status = maint::ExitStatusOf(entry.act(line, env, console));
  // A report that did not reach its reader is no report.
  if (const int error = console->WriteFailure()) {
    return Complain(
        std::string("cannot write to standard output: ") + std::strerror(error),
        maint::kExitFailure);
  }
  return exit_status;
}

// The options in their stages, then start-up and the command.
int RunCommandLine(maint::CommandLine line) {
  using maint::Stage;
  const std::vector<maint::DispatchEntry>& table = maint::DispatchTable();
  // Before anything else: no file is looked at and nothing is logged.
  for (const maint::DispatchEntry& entry : table) {
    if (entry.IsOption() && entry.stage == Stage::kBeforeAnything &&
        line.Has(entry.names.front())) {
      return RunAlone(entry, line, platform::DefaultEnv(),
                      platform::DefaultConsole());
    }
  }
  std::setlocale(LC_ALL, "");
  line.startDirectory = platform::CurrentDirectory();
  const maint::DispatchEntry* alone = nullptr;
  for (const maint::DispatchEntry& entry : table) {
    if (!entry.IsOption() || entry.stage != Stage::kBeforeStartUp ||
        !line.Has(entry.names.front())) {
      continue;
    }
    if (entry.apply != nullptr) {
      platform::Status set_up = entry.apply(line.Value(entry.names.front()));
      // The board's directory is not there: the board stopped the run.
      if (!set_up.ok()) {
        return Complain(set_up.message(), maint::kExitBoardStopped);
      }
    }
    if (entry.act == nullptr) continue;
    if (alone != nullptr) {
      return Complain(alone->names.front() + " and " + entry.names.front() +
                          " cannot be given together",
                      maint::kExitUsage);
    }
    alone = &entry;
  }
  if (alone != nullptr) {
    return RunAlone(*alone, line, platform::DefaultEnv(),
                    platform::DefaultConsole());
  }
  // A closed screen pipe or printer reports a failed write, not a signal;
  // so does a write past the file size limit, which the post then undoes.
  std::signal(SIGPIPE, SIG_IGN);
  std::signal(SIGXFSZ, SIG_IGN);
  platform::Status status;
  try {
    maint::RunContext ctx(platform::DefaultEnv(), platform::DefaultConsole());
    status = maint::RunMaintenance(&ctx, line);
  } catch (const std::bad_alloc&) {
    // What the new handler does not see (an array length beyond any size).
    EndOutOfMemory();
  }
  std::fflush(stdout);
  // Every other ending than 0 has its line on stderr, also where the
  // screen text went to stdout, so that a cron job's mail shows it.
  const int exit_status = maint::ExitStatusOf(status);
  if (exit_status == maint::kExitDone) return 0;
  return Complain(status.message(), exit_status);
}

}  // namespace

// A closed standard descriptor would be taken by the first file the run
// opens, and the screen's lines would be written into a board file. Each
// one closed is held by /dev/null opened for reading: nothing is opened in
// its place, and a write to it fails as one to a closed descriptor does.
void HoldClosedStandardDescriptors() {
  for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
    if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    const int held = open("/dev/null", O_RDONLY | O_NOCTTY);
    if (held >= 0 && held != fd) {
      dup2(held, fd);
      close(held);
    }
  }
}

int main(int argc, char** argv) {
  HoldClosedStandardDescriptors();
  std::set_new_handler(EndOutOfMemory);
  maint::CommandLine line;
  const platform::Status parsed = maint::ParseCommandLine(argc, argv, &line);
  if (!parsed.ok()) {
    return Complain(parsed.message() + "; see kestrava --help",
                    maint::kExitUsage);
  }
  return RunCommandLine(line);
}
