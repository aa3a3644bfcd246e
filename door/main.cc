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

// Standard output. The codes are gathered into blocks of a few kilobytes,
// since a write per character would cost more than sending the screen;
// what is left goes out at the end and before an error report. A failed
// write ends the door like a failed file operation.
class StandardOutput : public platform::WritableFile {
 public:
  platform::Status Append(const std::string& data) override {
    pending_ += data;
    wrote_ = wrote_ || !data.empty();
    if (pending_.size() < kBlockSize) return platform::Status::OK();
    return Flush();
  }
  platform::Status Close() override { return Flush(); }

  bool wrote() const { return wrote_; }

 private:
  static constexpr size_t kBlockSize = 4096;

  platform::Status Flush() {
    const std::string data = std::move(pending_);
    pending_.clear();
    size_t done = 0;
    while (done < data.size()) {
      ssize_t n = write(STDOUT_FILENO, data.data() + done, data.size() - done);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0)
        return door::WriteFault("standard output", n < 0 ? errno : EIO);
      done += static_cast<size_t>(n);
    }
    return platform::Status::OK();
  }

  std::string pending_;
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
  platform::Status flushed = codes.Close();
  if (status.ok()) status = flushed;
  if (status.ok()) return 0;
  // The report is a line of its own even after a run of codes.
  std::string report = codes.wrote() ? "\n" : "";
  report += door::DoorErrorReport(status) + "\n";
  StandardOutput out;
  out.Append(report);
  out.Close();
  return door::DoorExitStatus(status);
}
