// SPDX-License-Identifier: MIT
// The FOSSIL stand-in's settings, from the environment. The driver's set-up
// lies outside the door (the board made it), so on POSIX it comes from the
// variables the board sets for the door; they are read once, in main.
#ifndef DOOR_DOOR_OPTIONS_H_
#define DOOR_DOOR_OPTIONS_H_

#include <array>
#include <functional>
#include <optional>
#include <string>

namespace door {

// The port digit of dorinfo1.def is one character: COM1 to COM9.
inline constexpr int kHighestComPort = 9;
// Seconds a write to the caller's line may make no progress.
inline constexpr int kDefaultFossilTimeout = 60;

struct DoorOptions {
  // FOSSIL_COM1 ... FOSSIL_COM9, indexed by the COM number (entry 0 is
  // unused): the caller's line, a path or "fd:N", with ",telnet" after
  // either for a raw telnet socket. Unset or empty: /dev/ttyS<n-1>.
  std::array<std::optional<std::string>, kHighestComPort + 1> fossilCom;
  // FOSSIL_LOCAL: the local screen, a path, "fd:N" or "none". Unset or
  // empty: the controlling terminal.
  std::optional<std::string> fossilLocal;
  // FOSSIL_TIMEOUT: seconds without progress after which a write to the
  // line ends the door; 0 waits for ever.
  int fossilTimeout = kDefaultFossilTimeout;
  // FOSSIL_CHARSET=utf8: the caller's terminal takes UTF-8, so the
  // display's code page 437 characters of 128 and up are sent as their
  // UTF-8 glyphs. Otherwise every byte goes out as it is.
  bool lineUtf8 = false;
  // FOSSIL_TELNET: yes doubles every 0xFF sent to the caller's line, as a
  // raw telnet socket needs to carry the byte as data; no never doubles it.
  // Unset: ",telnet" after FOSSIL_COMn, or a telnet socket that DOOR32.SYS
  // or DOOR.SYS names on a board that does not escape it itself.
  std::optional<bool> telnet;
  // The board escapes telnet's 0xFF itself on the socket it gives its
  // doors: Synchronet, which sets SBBSNODE for every door it runs.
  bool boardEscapesTelnet = false;
  // The node the board runs the door for: Synchronet's SBBSNNUM, else the
  // TASK that OpenDoors reads too; 0 when neither names one.
  int node = 0;
};

// FOSSIL_TELNET's value: "yes" or "no" in any case, blanks around it
// allowed; anything else leaves it unset.
std::optional<bool> ParseFossilTelnet(const std::string& text);

// A node number: 1 to 9999 in decimal, blanks around it allowed; 0 for
// anything else.
int ParseNodeNumber(const std::string& text);

// FOSSIL_CHARSET's value: "utf8" or "utf-8" in any case is UTF-8; anything
// else ("cp437", a mistyped name) is the default, bytes as they are.
bool ParseFossilCharsetIsUtf8(const std::string& text);

// FOSSIL_TIMEOUT's value: whole seconds, at most nine digits (blanks around
// them allowed); anything else is the default.
int ParseFossilTimeout(const std::string& text);

// The options from the variables `lookup` gives (nullptr for an unset one);
// an empty value counts as unset.
DoorOptions ReadDoorOptions(
    const std::function<const char*(const char*)>& lookup);

}  // namespace door

#endif  // DOOR_DOOR_OPTIONS_H_
