// kestshow USERINDEX CONTROLDIR SCREENNAME: shows a caller on line the date
// their paid membership runs out.
#include <unistd.h>

#include <cerrno>
#include <clocale>
#include <csignal>
#include <string>

#include "door/door.h"
#include "door/door_status.h"
#include "platform/env.h"

namespace {

// Standard output, written at once so that each code leaves with its
// character; a failed write ends the door like a failed file operation.
class StandardOutput : public platform::WritableFile {
 public:
  platform::Status Append(const std::string& data) override {
    size_t done = 0;
    while (done < data.size()) {
      ssize_t n = write(STDOUT_FILENO, data.data() + done, data.size() - done);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0)
        return door::WriteFault("standard output", n < 0 ? errno : EIO);
      done += static_cast<size_t>(n);
      wrote_ = true;
    }
    return platform::Status::OK();
  }
  platform::Status Close() override { return platform::Status::OK(); }

  bool wrote() const { return wrote_; }

 private:
  bool wrote_ = false;
};

}  // namespace

int main(int argc, char** argv) {
  std::setlocale(LC_CTYPE, "");
  // A line or pipe that goes away, or a capture file at the file size
  // limit, must end the door with its error report, not kill it; and the
  // sysop's terminal is written even when the board runs the door in the
  // background.
  std::signal(SIGPIPE, SIG_IGN);
  std::signal(SIGXFSZ, SIG_IGN);
  std::signal(SIGHUP, SIG_IGN);
  std::signal(SIGTTOU, SIG_IGN);

  StandardOutput codes;
  platform::Status status = door::RunDoor(platform::DefaultEnv(),
                                          door::ParseDoorParameters(argc, argv),
                                          door::OpenPosixFossil, &codes);
  if (status.ok()) return 0;
  // The report is a line of its own even after a run of codes.
  std::string report = codes.wrote() ? "\n" : "";
  report += door::DoorErrorReport(status) + "\n";
  StandardOutput().Append(report);
  return door::DoorExitStatus(status);
}
