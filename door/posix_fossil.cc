// SPDX-License-Identifier: MIT
// The FOSSIL stand-in on POSIX. The caller's line is a serial device, a pty,
// a FIFO, a file or a descriptor the board passed in (a telnet socket,
// stdio); the local screen is the sysop's terminal. Every byte goes out
// unchanged, a block at a time as the door hands it over. No write holds
// the door up for longer than FOSSIL_TIMEOUT without progress, and a
// hang-up signal ends the next one at once.
#include <dirent.h>
#include <fcntl.h>
#include <linux/sockios.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>

#include "door/fossil.h"
#include "door/hang_up.h"
#include "door/line_writer.h"
#include "platform/cp437.h"

namespace door {

namespace {

constexpr char kTelnetSuffix[] = ",telnet";
constexpr char kDescriptorPrefix[] = "fd:";
constexpr char kNoLocalScreen[] = "none";
constexpr uint8_t kTelnetIac = 0xFF;
// What the door gathers for one send on a socket.
constexpr size_t kSocketBlockSize = 64 * 1024;
// What a report calls the two outputs.
constexpr char kLine[] = "the caller's line";
constexpr char kLocalScreen[] = "the local screen";
// How often a FIFO without a reader is tried again.
constexpr useconds_t kFifoRetryMicros = 20 * 1000;

// Where one output of the driver goes: a path, a descriptor, or nowhere.
struct Target {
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

// True when the directory part of a POSIX path exists (or there is none).
bool ParentExists(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return true;
  const std::string directory = slash == 0 ? "/" : path.substr(0, slash);
  struct stat st;
  return stat(directory.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

platform::Status OpenFailure(const std::string& name, int error_number) {
  return platform::Status::IOError("cannot open", name, error_number);
}

bool IsFifo(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISFIFO(st.st_mode);
}

// Opens the target for writing, without truncating and without creating it
// (a mistyped device name must not become a file in /dev); a capture file is
// appended to. The open never waits: not for a serial line's carrier, and a
// FIFO without a reader yet is tried again until one comes or
// timeout_seconds (0: no limit) have passed, which ends the door as a line
// that takes nothing does. `output` names it in that report ("the caller's
// line"). *fd is the descriptor, *owned whether the door closes it.
platform::Status OpenTarget(const Target& target, const std::string& name,
                            const std::string& output, int timeout_seconds,
                            int* fd, bool* owned) {
  if (target.is_descriptor) {
    int flags = target.descriptor < 0 ? -1 : fcntl(target.descriptor, F_GETFL);
    if (flags < 0 || (flags & O_ACCMODE) == O_RDONLY) {
      return OpenFailure(name, EBADF);
    }
    *fd = target.descriptor;
    *owned = false;
    return platform::Status::OK();
  }
  const auto deadline =
      std::chrono::steady_clock::now() + std::chrono::seconds(timeout_seconds);
  for (;;) {
    *fd = open(target.path.c_str(),
               O_WRONLY | O_APPEND | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
    if (*fd >= 0 || errno != ENXIO || !IsFifo(target.path)) break;
    if (HangUpSignalled()) {
      return WriteFault(output + " " + name, kHangUpReason);
    }
    if (timeout_seconds > 0 && std::chrono::steady_clock::now() >= deadline) {
      return WriteFault(output + " " + name, NoProgressReason(timeout_seconds));
    }
    usleep(kFifoRetryMicros);
  }
  if (*fd < 0) {
    const int error_number = errno;
    // A path in a directory that does not exist is DOS's "path not found".
    if (error_number == ENOENT && !ParentExists(target.path)) {
      return OpenFailure(name, ENOTDIR);
    }
    return OpenFailure(name, error_number);
  }
  *owned = true;
  return platform::Status::OK();
}

// True when fd is this process's controlling terminal.
bool IsControllingTerminal(int fd) {
  if (fd < 0 || isatty(fd) != 1) return false;
  // Only the process's own controlling terminal has a foreground group to
  // give it. (Its session, tcgetsid, would tell as much, but qemu's user
  // mode, which runs the arm64 build, answers that with nonsense.)
  return tcgetpgrp(fd) >= 0;
}

bool SameFile(int a, int b) {
  struct stat sa, sb;
  if (a < 0 || b < 0 || fstat(a, &sa) != 0 || fstat(b, &sb) != 0) {
    return false;
  }
  return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

volatile sig_atomic_t alarm_rang = 0;

void OnAlarm(int) { alarm_rang = 1; }

// Waits until the terminal has sent all its output (tcdrain), for at most
// timeout_seconds (0: without end); a hang-up ends the wait.
void DrainTerminal(int fd, int timeout_seconds) {
  struct sigaction action = {};
  struct sigaction previous;
  action.sa_handler = OnAlarm;
  sigemptyset(&action.sa_mask);
  action.sa_flags = 0;  // no SA_RESTART: the alarm ends tcdrain
  sigaction(SIGALRM, &action, &previous);
  alarm_rang = 0;
  alarm(static_cast<unsigned>(timeout_seconds));
  while (tcdrain(fd) != 0 && errno == EINTR && !alarm_rang &&
         !HangUpSignalled()) {
  }
  alarm(0);
  sigaction(SIGALRM, &previous, nullptr);
}

bool IsTcpSocket(int fd) {
  int domain = 0;
  int type = 0;
  socklen_t length = sizeof domain;
  if (getsockopt(fd, SOL_SOCKET, SO_DOMAIN, &domain, &length) != 0) {
    return false;
  }
  length = sizeof type;
  return getsockopt(fd, SOL_SOCKET, SO_TYPE, &type, &length) == 0 &&
         type == SOCK_STREAM && (domain == AF_INET || domain == AF_INET6);
}

// True when another process has the socket open as well, as far as this
// user can see: a board that keeps the connection for the rest of the call.
bool OthersHoldSocket(int fd) {
  struct stat st;
  if (fstat(fd, &st) != 0) return true;
  const std::string wanted = "socket:[" + std::to_string(st.st_ino) + "]";
  DIR* processes = opendir("/proc");
  if (processes == nullptr) return true;
  const std::string self = std::to_string(getpid());
  bool held = false;
  while (!held) {
    const struct dirent* process = readdir(processes);
    if (process == nullptr) break;
    const std::string pid = process->d_name;
    if (pid == self ||
        pid.find_first_not_of("0123456789") != std::string::npos) {
      continue;
    }
    const std::string fds = "/proc/" + pid + "/fd";
    DIR* table = opendir(fds.c_str());
    if (table == nullptr) continue;  // gone, or another account's
    while (const struct dirent* entry = readdir(table)) {
      char link[64];
      const std::string path = fds + "/" + entry->d_name;
      const ssize_t n = readlink(path.c_str(), link, sizeof link);
      if (n > 0 && wanted.compare(0, std::string::npos, link,
                                  static_cast<size_t>(n)) == 0) {
        held = true;
        break;
      }
    }
    closedir(table);
  }
  closedir(processes);
  return held;
}

// Ends a TCP connection the door holds alone without losing what the
// caller has not read yet. Closed while the caller's keys lie unread, it
// would be reset, and a reset throws away what is still on its way; so the
// door says it is done sending (the caller gets the end after the last
// byte), drops what the caller sends meanwhile, and waits until the caller
// closes, or everything is acknowledged and a second has passed, or
// timeout_seconds pass without the caller taking a byte, or a hang-up.
void EndConnection(int fd, int timeout_seconds) {
  using Clock = std::chrono::steady_clock;
  constexpr auto kLinger = std::chrono::seconds(1);
  constexpr int kWaitSliceMs = 50;
  if (shutdown(fd, SHUT_WR) != 0) return;
  const auto timeout = std::chrono::seconds(timeout_seconds);
  auto stalled_at = Clock::now() + timeout;
  std::optional<Clock::time_point> delivered_at;
  int last_unsent = -1;
  char dropped[4096];
  while (!HangUpSignalled()) {
    for (;;) {
      const ssize_t n = recv(fd, dropped, sizeof dropped, MSG_DONTWAIT);
      if (n == 0) return;  // the caller closed: everything arrived
      if (n > 0) continue;
      if (errno == EINTR) continue;
      if (errno == EAGAIN || errno == EWOULDBLOCK) break;
      return;
    }
    int unsent = 0;  // sent but not acknowledged, or not sent yet
    if (ioctl(fd, SIOCOUTQ, &unsent) != 0) return;
    const auto now = Clock::now();
    if (unsent == 0) {
      if (!delivered_at) delivered_at = now;
      if (now - *delivered_at >= kLinger) return;
    } else if (unsent != last_unsent) {
      last_unsent = unsent;
      stalled_at = now + timeout;
    } else if (timeout_seconds > 0 && now >= stalled_at) {
      return;
    }
    struct pollfd p = {fd, POLLIN, 0};
    poll(&p, 1, kWaitSliceMs);
  }
}

class PosixFossil : public Fossil {
 public:
  explicit PosixFossil(const DoorOptions& options)
      : timeout_seconds_(options.fossilTimeout) {}

  platform::Status OpenLine(const CallerLine& caller,
                            const DoorOptions& options) {
    Target target;
    std::string name;
    switch (caller.kind) {
      case CallerLine::Kind::kLocal:
        return platform::Status::OK();
      case CallerLine::Kind::kDescriptor:
        // The board's own descriptor, named by the drop file. A telnet
        // socket is raw (Mystic's) unless the board escapes 0xFF on it
        // itself, as Synchronet does for its doors.
        target.is_descriptor = true;
        target.descriptor = caller.descriptor;
        target.telnet = caller.telnet && !options.boardEscapesTelnet;
        name = caller.name;
        break;
      case CallerLine::Kind::kPort: {
        const int16_t fossil_port = caller.fossilPort;
        const int com = fossil_port + 1;
        const std::string variable = "FOSSIL_COM" + std::to_string(com);
        const std::optional<std::string>& value =
            com <= kHighestComPort ? options.fossilCom[com] : std::nullopt;
        if (value) {
          target = ParseTarget(*value);
          name = variable + "=" + *value;
        } else {
          // Linux's name for COM<p+1>.
          target.path = "/dev/ttyS" + std::to_string(fossil_port);
          name = target.path;
        }
        break;
      }
    }
    int fd;
    bool owned;
    RETURN_IF_ERROR(
        OpenTarget(target, name, kLine, timeout_seconds_, &fd, &owned));
    line_.Attach(fd, owned);
    boards_handle_ =
        caller.kind == CallerLine::Kind::kDescriptor && caller.boardsHandle;
    line_name_ = std::string(kLine) + " " + name;
    // FOSSIL_TELNET, when set, decides for every line.
    telnet_ = options.telnet.value_or(target.telnet);
    line_utf8_ = options.lineUtf8;
    return platform::Status::OK();
  }

  platform::Status OpenLocal(const DoorOptions& options) {
    if (options.fossilLocal) {
      const std::string& setting = *options.fossilLocal;
      if (setting == kNoLocalScreen) return platform::Status::OK();
      int fd;
      bool owned;
      RETURN_IF_ERROR(OpenTarget(ParseTarget(setting),
                                 "FOSSIL_LOCAL=" + setting, kLocalScreen,
                                 timeout_seconds_, &fd, &owned));
      // The caller's line named again is no screen of the sysop's: each
      // byte goes there once, in the caller's character set.
      if (SameFile(fd, line_.fd())) {
        if (owned) close(fd);
        return platform::Status::OK();
      }
      local_.Attach(fd, owned);
    } else {
      // A board running as a daemon has no terminal: nothing is shown.
      // Without blocking: a serial terminal whose carrier is down would
      // hold the open up.
      const int fd =
          open("/dev/tty", O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
      if (fd < 0) return platform::Status::OK();
      // When the caller's line is this very terminal (a board that runs
      // doors on a pty), showing each byte locally would send it twice,
      // the second time in the sysop's character set.
      if (IsControllingTerminal(line_.fd())) {
        close(fd);
        return platform::Status::OK();
      }
      local_.Attach(fd, true);
    }
    utf8_ = platform::LocaleIsUtf8();
    return platform::Status::OK();
  }

  void FossilLocalWrite(std::string_view bytes) override {
    if (!local_.attached()) return;
    std::string_view shown = bytes;
    if (utf8_) {
      scratch_.clear();
      for (char c : bytes) {
        const auto ch = static_cast<uint8_t>(c);
        if (ch < 128) {
          scratch_.push_back(c);
        } else {
          scratch_ += ScreenBytes(ch);
        }
      }
      shown = scratch_;
    }
    if (local_.WriteAll(shown.data(), shown.size(), timeout_seconds_) !=
        WriteOutcome::kDone) {
      // The driver reports nothing back; a screen that is gone stays gone.
      local_.Detach();
    }
  }

  platform::Status FossilTransmit(std::string_view bytes,
                                  size_t* taken) override {
    *taken = 0;
    if (HangUpSignalled()) return HungUp();
    if (!line_.attached()) {
      *taken = bytes.size();
      return platform::Status::OK();
    }
    const std::string_view sent = LineForm(bytes);
    size_t written = 0;
    const WriteOutcome outcome = line_.WriteAll(
        sent.data(), sent.size(), timeout_seconds_, false, &written);
    if (written == sent.size()) {
      *taken = bytes.size();
    } else {
      *taken = sent.size() == bytes.size() ? written : TakenOf(bytes, written);
    }
    switch (outcome) {
      case WriteOutcome::kDone:
        return platform::Status::OK();
      case WriteOutcome::kHungUp:
        return HungUp();
      case WriteOutcome::kNoProgress:
        return WriteFault(line_name_, NoProgressReason(timeout_seconds_));
      case WriteOutcome::kFailed:
        break;
    }
    return WriteFault(line_name_, line_.error_number());
  }

  // A socket's send buffer takes far more than a FOSSIL block at once;
  // fewer, larger sends cost the door less than the line.
  size_t TransmitBlockSize() const override {
    return line_.is_socket() ? kSocketBlockSize : kFossilBlockSize;
  }

  void FossilFlushOutput() override {
    if (!line_.attached()) return;
    const int fd = line_.fd();
    if (isatty(fd) == 1) {
      DrainTerminal(fd, timeout_seconds_);
    } else if (!boards_handle_ && fd <= STDERR_FILENO && IsTcpSocket(fd) &&
               !OthersHoldSocket(fd)) {
      // A connection handed over as standard input or output (inetd's way)
      // that nobody else holds: the door's end is the connection's. One
      // the board named by its number is the board's, whoever holds it.
      EndConnection(fd, timeout_seconds_);
    }
  }

  bool SharesFileWith(int fd) const override {
    return SameFile(fd, line_.fd()) || SameFile(fd, local_.fd());
  }

  bool IsLine(int fd) const override { return SameFile(fd, line_.fd()); }

 private:
  // What the line is sent for ch: its UTF-8 glyph when the caller's
  // terminal takes UTF-8 (control codes and ASCII stay single bytes), and
  // IAC doubled on a raw telnet socket to carry it as data.
  void AppendLineForm(uint8_t ch, std::string* out) {
    if (line_utf8_ && ch >= 128) {
      *out += ScreenBytes(ch);
      return;
    }
    out->push_back(static_cast<char>(ch));
    if (telnet_ && ch == kTelnetIac) out->push_back(static_cast<char>(ch));
  }

  // The bytes as the line is sent them: themselves when nothing in them
  // changes, else their line form in scratch_, the runs of bytes that
  // stay as they are copied whole.
  std::string_view LineForm(std::string_view bytes) {
    if (!telnet_ && !line_utf8_) return bytes;
    const char* const end = bytes.data() + bytes.size();
    const char* run = bytes.data();
    const char* changed = NextChanged(run, end);
    if (changed == end) return bytes;
    scratch_.clear();
    while (changed != end) {
      scratch_.append(run, changed);
      AppendLineForm(static_cast<uint8_t>(*changed), &scratch_);
      run = changed + 1;
      changed = NextChanged(run, end);
    }
    scratch_.append(run, end);
    return scratch_;
  }

  // The first byte from `from` whose line form is not the byte itself:
  // with UTF-8 one of 128 and up, else 0xFF on a raw telnet socket.
  const char* NextChanged(const char* from, const char* end) const {
    if (line_utf8_) {
      return std::find_if(
          from, end, [](char c) { return static_cast<uint8_t>(c) >= 128; });
    }
    const void* iac = std::memchr(from, kTelnetIac, end - from);
    return iac != nullptr ? static_cast<const char*>(iac) : end;
  }

  // How many of the bytes went out whole when `written` bytes of their
  // line form were taken.
  size_t TakenOf(std::string_view bytes, size_t written) {
    size_t n = 0;
    std::string form;
    for (char c : bytes) {
      form.clear();
      AppendLineForm(static_cast<uint8_t>(c), &form);
      if (written < form.size()) break;
      written -= form.size();
      ++n;
    }
    return n;
  }

  platform::Status HungUp() const {
    return WriteFault(line_.attached() ? line_name_ : kLocalScreen,
                      kHangUpReason);
  }

  // What the terminal is sent for ch of 128 and up: the code page 437 glyph
  // in UTF-8.
  const std::string& ScreenBytes(uint8_t ch) {
    std::string& shown = screen_bytes_[ch];
    if (shown.empty()) {
      shown = platform::Cp437ToUtf8(std::string(1, static_cast<char>(ch)));
    }
    return shown;
  }

  int timeout_seconds_;
  LineWriter line_;
  bool boards_handle_ = false;
  std::string line_name_;
  bool telnet_ = false;
  bool line_utf8_ = false;
  LineWriter local_;
  bool utf8_ = false;
  std::string scratch_;
  std::array<std::string, 256> screen_bytes_;
};

}  // namespace

bool IsConfiguredLine(const DoorOptions& options, int fd) {
  struct stat st;
  if (fd < 0 || fstat(fd, &st) != 0) return false;
  for (const std::optional<std::string>& value : options.fossilCom) {
    if (!value) continue;
    const Target target = ParseTarget(*value);
    if (target.is_descriptor) {
      if (SameFile(fd, target.descriptor)) return true;
      continue;
    }
    struct stat line;
    if (stat(target.path.c_str(), &line) == 0 && line.st_dev == st.st_dev &&
        line.st_ino == st.st_ino) {
      return true;
    }
  }
  return false;
}

bool IsConfiguredLine(const DoorOptions& options, const CallerLine& line,
                      int fd) {
  if (line.kind == CallerLine::Kind::kDescriptor &&
      SameFile(fd, line.descriptor)) {
    return true;
  }
  return IsConfiguredLine(options, fd);
}

platform::Status OpenPosixFossil(const CallerLine& line,
                                 const DoorOptions& options,
                                 std::unique_ptr<Fossil>* fossil) {
  auto driver = std::make_unique<PosixFossil>(options);
  RETURN_IF_ERROR(driver->OpenLine(line, options));
  RETURN_IF_ERROR(driver->OpenLocal(options));
  *fossil = std::move(driver);
  return platform::Status::OK();
}

}  // namespace door
