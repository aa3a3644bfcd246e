// SPDX-License-Identifier: MIT
#include <fcntl.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "platform/console.h"
#include "platform/cp437.h"

namespace platform {

namespace {

struct termios saved_termios;
volatile sig_atomic_t termios_fd = -1;

void RestoreTerminalAndReraise(int signal_number) {
  if (termios_fd >= 0) tcsetattr(termios_fd, TCSANOW, &saved_termios);
  signal(signal_number, SIG_DFL);
  raise(signal_number);
}

// The signals that end the program while the terminal is in key-wait mode
// (every one whose default action ends a process, but those of a fault in
// the program itself); each restores the terminal's settings first.
const int kRestoringSignals[] = {SIGINT,  SIGTERM, SIGQUIT,   SIGHUP,  SIGUSR1,
                                 SIGUSR2, SIGALRM, SIGVTALRM, SIGPROF, SIGXCPU,
                                 SIGXFSZ, SIGPIPE, SIGIO,     SIGPWR};
constexpr int kRestoringSignalCount =
    sizeof kRestoringSignals / sizeof kRestoringSignals[0];

// A function or arrow key, or a non-ASCII letter, arrives as several bytes
// at once. One key press is one key: the bytes that came with the first are
// dropped, so they neither answer the next pause nor reach the shell.
void DiscardRestOfKey(int fd, struct termios raw) {
  raw.c_cc[VMIN] = 0;
  raw.c_cc[VTIME] = 0;
  if (tcsetattr(fd, TCSANOW, &raw) != 0) return;
  unsigned char rest[64];
  for (;;) {
    ssize_t n = read(fd, rest, sizeof rest);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
  }
}

class PosixConsole : public Console {
 public:
  PosixConsole()
      : is_terminal_(isatty(STDOUT_FILENO) == 1), utf8_(LocaleIsUtf8()) {}

  void WriteData(const std::string& bytes) override {
    if (std::fwrite(bytes.data(), 1, bytes.size(), stdout) != bytes.size()) {
      NoteFailure();
    }
  }

  // Standard error is not buffered: a line there is seen at once.
  void MoveTextToStandardError() override {
    text_ = stderr;
    is_terminal_ = isatty(STDERR_FILENO) == 1;
  }

  // Text that reads the same in UTF-8 goes out as it is, without a
  // converted copy: a sweep shows thousands of lines.
  void Write(const std::string& cp437) override {
    if (utf8_ && !IsAscii(cp437)) {
      Emit(Cp437ToUtf8(cp437));
      return;
    }
    Emit(cp437);
  }

  void WriteUntrusted(const std::string& cp437) override {
    if (utf8_) {
      if (IsPrintableAscii(cp437)) {
        Emit(cp437);
      } else {
        Emit(Cp437ToUtf8Glyphs(cp437));
      }
      return;
    }
    // A pipe or a file gets the stored bytes, as a file target writes them.
    if (!is_terminal_) {
      Emit(cp437);
      return;
    }
    // The raw bytes go out, so 0x80 to 0x9F would be C1 controls (0x9B is
    // CSI) on a terminal that is not in UTF-8 mode.
    std::string safe = cp437;
    for (char& c : safe) {
      unsigned char byte = static_cast<unsigned char>(c);
      if (byte < 32 || byte == 127 || (byte >= 0x80 && byte <= 0x9F)) c = '?';
    }
    Emit(safe);
  }

  void ClearScreen() override {
    if (is_terminal_) Emit("\x1b[2J\x1b[H");
  }

  void SetColor(int foreground, int background) override {
    if (!is_terminal_) return;
    // DOS colour numbers run blue-green-red; ANSI's run red-green-blue.
    static const int kAnsi[8] = {0, 4, 2, 6, 1, 5, 3, 7};
    std::string sequence = "\x1b[0";
    if (foreground & 8) sequence += ";1";
    if (foreground & 16) sequence += ";5";
    sequence += ";3" + std::to_string(kAnsi[foreground & 7]);
    sequence += ";4" + std::to_string(kAnsi[background & 7]) + "m";
    Emit(sequence);
  }

  bool IsTerminal() override { return is_terminal_; }

  int WriteFailure() override {
    if (std::fflush(stdout) != 0) NoteFailure();
    return write_failure_;
  }

  int WaitKey() override {
    std::fflush(stdout);
    int fd = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return ReadStdinKey();
    struct termios raw;
    if (tcgetattr(fd, &saved_termios) != 0) {
      close(fd);
      return ReadStdinKey();
    }
    raw = saved_termios;
    raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    termios_fd = fd;
    struct sigaction action = {};
    action.sa_handler = RestoreTerminalAndReraise;
    struct sigaction old_actions[kRestoringSignalCount];
    for (int i = 0; i < kRestoringSignalCount; ++i) {
      // A signal the program was told to ignore (nohup) stays ignored.
      sigaction(kRestoringSignals[i], nullptr, &old_actions[i]);
      if (old_actions[i].sa_handler != SIG_IGN) {
        sigaction(kRestoringSignals[i], &action, nullptr);
      }
    }
    tcsetattr(fd, TCSANOW, &raw);
    unsigned char key = 'N';
    for (;;) {
      ssize_t n = read(fd, &key, 1);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) key = 'N';
      break;
    }
    DiscardRestOfKey(fd, raw);
    tcsetattr(fd, TCSANOW, &saved_termios);
    termios_fd = -1;
    for (int i = 0; i < kRestoringSignalCount; ++i) {
      sigaction(kRestoringSignals[i], &old_actions[i], nullptr);
    }
    close(fd);
    return key;
  }

 private:
  static int ReadStdinKey() {
    unsigned char key;
    for (;;) {
      ssize_t n = read(STDIN_FILENO, &key, 1);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return 'N';
      return key;
    }
  }

  void Emit(const std::string& bytes) {
    if (text_ != stdout) {
      std::fwrite(bytes.data(), 1, bytes.size(), text_);
      return;
    }
    if (std::fwrite(bytes.data(), 1, bytes.size(), stdout) != bytes.size()) {
      NoteFailure();
    }
  }

  void NoteFailure() {
    if (write_failure_ == 0) write_failure_ = errno != 0 ? errno : EIO;
  }

  bool is_terminal_;
  bool utf8_;
  int write_failure_ = 0;
  std::FILE* text_ = stdout;  // where Write and the screen's controls go
};

}  // namespace

Console* DefaultConsole() {
  static Console* console = new PosixConsole;
  return console;
}

}  // namespace platform
