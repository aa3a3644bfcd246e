// SPDX-License-Identifier: MIT
// The maintenance program's text-mode screen and keyboard.
#ifndef PLATFORM_CONSOLE_H_
#define PLATFORM_CONSOLE_H_

#include <string>

namespace platform {

class Console {
 public:
  virtual ~Console() = default;

  // Shows CP437 text; "\n" ends a screen line.
  virtual void Write(const std::string& cp437) = 0;
  // Shows text that a caller chose: control codes are shown as glyphs.
  virtual void WriteUntrusted(const std::string& cp437) = 0;
  virtual void ClearScreen() = 0;
  // DOS text attributes: foreground 0 to 31 (16 and up blink), background.
  virtual void SetColor(int foreground, int background) = 0;
  // Waits for one key and returns its byte; 'N' when no key can ever come.
  virtual int WaitKey() = 0;
  // True when the screen is a terminal, where someone can read a page and
  // press a key; false for a pipe or a file.
  virtual bool IsTerminal() = 0;
  // Sends what is held, then returns the errno of the first write to the
  // screen that failed (a full disk behind a redirection, a closed pipe);
  // 0 when every byte went out.
  virtual int WriteFailure() { return 0; }

  // Sends bytes to standard output as they are: rows for a script, already
  // UTF-8, never converted.
  virtual void WriteData(const std::string& bytes) { Write(bytes); }
  // From now on the screen's text (everything but WriteData) goes to
  // standard error, so that standard output carries the rows alone.
  virtual void MoveTextToStandardError() {}
};

// The console on stdout and the controlling terminal.
Console* DefaultConsole();

}  // namespace platform

#endif  // PLATFORM_CONSOLE_H_
