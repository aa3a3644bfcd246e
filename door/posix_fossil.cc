// The FOSSIL stand-in on POSIX. The caller's line is a serial device, a pty,
// a FIFO, a file or a descriptor the board passed in (a telnet socket,
// stdio); the local screen is the sysop's terminal. Every byte goes out
// unchanged, one write per character, as the driver's transmit-and-wait
// function does.
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdlib>
#include <string>

#include "door/door_status.h"
#include "door/fossil.h"
#include "platform/cp437.h"

namespace door {

namespace {

constexpr char kTelnetSuffix[] = ",telnet";
constexpr char kDescriptorPrefix[] = "fd:";
constexpr uint8_t kTelnetIac = 0xFF;

// Writes all n bytes, completing partial writes, retrying after a signal and
// waiting on a non-blocking descriptor. Returns 0 or the errno that ended it.
int WriteFully(int fd, const char* data, size_t n) {
  while (n > 0) {
    ssize_t written = write(fd, data, n);
    if (written > 0) {
      data += written;
      n -= static_cast<size_t>(written);
      continue;
    }
    if (written < 0 && errno == EINTR) continue;
    if (written < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      struct pollfd p = {fd, POLLOUT, 0};
      poll(&p, 1, -1);
      continue;
    }
    return written < 0 ? errno : EIO;
  }
  return 0;
}

// Where one output of the driver goes: a path, a descriptor, or nowhere.
struct Target {
  bool none = false;
  bool is_descriptor = false;
  int descriptor = -1;
  std::string path;
  bool telnet = false;
};

Target ParseTarget(std::string value) {
  Target target;
  const size_t suffix_length = sizeof kTelnetSuffix - 1;
  if (value.size() >= suffix_length &&
      value.compare(value.size() - suffix_length, suffix_length,
                    kTelnetSuffix) == 0) {
    target.telnet = true;
    value.resize(value.size() - suffix_length);
  }
  const size_t prefix_length = sizeof kDescriptorPrefix - 1;
  if (value.compare(0, prefix_length, kDescriptorPrefix) == 0) {
    target.is_descriptor = true;
    std::string digits = value.substr(prefix_length);
    if (!digits.empty() && digits.size() <= 9 &&
        digits.find_first_not_of("0123456789") == std::string::npos) {
      target.descriptor = std::atoi(digits.c_str());
    }
  } else {
    target.path = value;
  }
  return target;
}

// Opens the target for writing, without truncating and without creating it
// (a mistyped device name must not become a file in /dev); a capture file is
// appended to. *fd is the descriptor, *owned whether the door closes it.
platform::Status OpenTarget(const Target& target, const std::string& name,
                            int* fd, bool* owned) {
  if (target.is_descriptor) {
    int flags = target.descriptor < 0 ? -1 : fcntl(target.descriptor, F_GETFL);
    if (flags < 0 || (flags & O_ACCMODE) == O_RDONLY) {
      return platform::Status::IOError("cannot open", name, EBADF);
    }
    *fd = target.descriptor;
    *owned = false;
    return platform::Status::OK();
  }
  *fd = open(target.path.c_str(), O_WRONLY | O_APPEND | O_NOCTTY | O_CLOEXEC);
  if (*fd < 0) return platform::Status::IOError("cannot open", name, errno);
  *owned = true;
  return platform::Status::OK();
}

// True when fd is this process's controlling terminal.
bool IsControllingTerminal(int fd) {
  if (fd < 0 || isatty(fd) != 1) return false;
  pid_t terminal_session = tcgetsid(fd);
  return terminal_session >= 0 && terminal_session == getsid(0);
}

class PosixFossil : public Fossil {
 public:
  ~PosixFossil() override {
    if (line_owned_) close(line_fd_);
    if (local_owned_) close(local_fd_);
  }

  platform::Status OpenLine(int16_t fossilPort) {
    if (fossilPort < 0) return platform::Status::OK();
    const std::string variable = "FOSSIL_COM" + std::to_string(fossilPort + 1);
    const char* value = std::getenv(variable.c_str());
    Target target;
    std::string name;
    if (value != nullptr && value[0] != '\0') {
      target = ParseTarget(value);
      name = variable + "=" + value;
    } else {
      // Linux's name for COM<p+1>.
      target.path = "/dev/ttyS" + std::to_string(fossilPort);
      name = target.path;
    }
    RETURN_IF_ERROR(OpenTarget(target, name, &line_fd_, &line_owned_));
    line_name_ = name;
    telnet_ = target.telnet;
    return platform::Status::OK();
  }

  platform::Status OpenLocal() {
    const char* value = std::getenv("FOSSIL_LOCAL");
    if (value != nullptr && value[0] != '\0') {
      const std::string setting = value;
      if (setting == "none") return platform::Status::OK();
      RETURN_IF_ERROR(OpenTarget(ParseTarget(setting),
                                 "FOSSIL_LOCAL=" + setting, &local_fd_,
                                 &local_owned_));
    } else {
      // A board running as a daemon has no terminal: nothing is shown.
      local_fd_ = open("/dev/tty", O_WRONLY | O_NOCTTY | O_CLOEXEC);
      if (local_fd_ < 0) return platform::Status::OK();
      local_owned_ = true;
      // When the caller's line is this very terminal (a board that runs
      // doors on a pty), showing each byte locally would send it twice.
      if (IsControllingTerminal(line_fd_)) {
        close(local_fd_);
        local_fd_ = -1;
        local_owned_ = false;
      }
    }
    utf8_ = platform::LocaleIsUtf8();
    return platform::Status::OK();
  }

  void FossilLocalWrite(uint8_t ch) override {
    if (local_fd_ < 0) return;
    const std::string& shown = ScreenBytes(ch);
    if (WriteFully(local_fd_, shown.data(), shown.size()) != 0) {
      // The driver reports nothing back; a screen that is gone stays gone.
      if (local_owned_) close(local_fd_);
      local_fd_ = -1;
      local_owned_ = false;
    }
  }

  platform::Status FossilTransmit(uint8_t ch) override {
    if (line_fd_ < 0) return platform::Status::OK();
    // A raw telnet socket needs IAC doubled to carry it as data.
    const char pair[2] = {static_cast<char>(ch), static_cast<char>(ch)};
    const size_t n = telnet_ && ch == kTelnetIac ? 2 : 1;
    int error_number = WriteFully(line_fd_, pair, n);
    if (error_number != 0) {
      return WriteFault("the caller's line " + line_name_, error_number);
    }
    return platform::Status::OK();
  }

 private:
  // What the terminal is sent for ch: the byte itself below 128; above, the
  // code page 437 glyph in UTF-8 when the locale's codeset is UTF-8.
  const std::string& ScreenBytes(uint8_t ch) {
    std::string& shown = screen_bytes_[ch];
    if (shown.empty()) {
      const std::string byte(1, static_cast<char>(ch));
      shown = ch >= 128 && utf8_ ? platform::Cp437ToUtf8(byte) : byte;
    }
    return shown;
  }

  int line_fd_ = -1;
  bool line_owned_ = false;
  bool telnet_ = false;
  std::string line_name_;
  int local_fd_ = -1;
  bool local_owned_ = false;
  bool utf8_ = false;
  std::array<std::string, 256> screen_bytes_;
};

}  // namespace

platform::Status OpenPosixFossil(int16_t fossilPort,
                                 std::unique_ptr<Fossil>* fossil) {
  auto driver = std::make_unique<PosixFossil>();
  RETURN_IF_ERROR(driver->OpenLine(fossilPort));
  RETURN_IF_ERROR(driver->OpenLocal());
  *fossil = std::move(driver);
  return platform::Status::OK();
}

}  // namespace door
