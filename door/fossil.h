// SPDX-License-Identifier: MIT
// The two functions of the FOSSIL communications driver the door uses, each
// handed a block of bytes (the door gathers them, as the driver's transmit
// buffer does).
#ifndef DOOR_FOSSIL_H_
#define DOOR_FOSSIL_H_

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "door/door_options.h"
#include "platform/status.h"

namespace door {

// Where the caller is, as the drop file names it.
struct CallerLine {
  enum class Kind {
    kLocal,       // a local logon: no line
    kPort,        // a FOSSIL port, reached through FOSSIL_COMn
    kDescriptor,  // a descriptor the board passed in (DOOR32.SYS)
  };
  Kind kind = Kind::kLocal;
  int16_t fossilPort = -1;  // kPort: 0 for COM1
  int descriptor = -1;      // kDescriptor
  // kDescriptor: a telnet socket the board handed over, on which 0xFF is
  // doubled unless the board escapes it itself.
  bool telnet = false;
  // kDescriptor: the board named the descriptor by its number (a handle in
  // DOOR32.SYS or DOOR.SYS), which it keeps for the rest of the call.
  bool boardsHandle = false;
  std::string name;  // what a report calls it: "DOOR32.SYS handle 3"
  // The drop file that names the line, as opened; empty when none was.
  std::string dropFilePath;

  // COM0 (and anything below COM1) is a local logon.
  static CallerLine Port(int16_t fossil_port) {
    CallerLine line;
    if (fossil_port >= 0) {
      line.kind = Kind::kPort;
      line.fossilPort = fossil_port;
    }
    return line;
  }

  // The door's standard output, where a board that runs doors on standard
  // input and output has the caller.
  // `name` says what named it ("DOOR32.SYS comm type 0").
  static CallerLine StandardOutput(const std::string& name) {
    CallerLine line;
    line.kind = Kind::kDescriptor;
    line.descriptor = STDOUT_FILENO;
    line.name = name + " (standard output)";
    return line;
  }
};

// A FOSSIL driver's transmit buffer.
constexpr size_t kFossilBlockSize = 4096;

class Fossil {
 public:
  virtual ~Fossil() = default;

  // Shows the bytes on the local screen, which interprets ANSI itself. The
  // driver reports nothing back, so this cannot fail.
  virtual void FossilLocalWrite(std::string_view bytes) = 0;
  // Hands the bytes to the caller's line and returns once the line has
  // taken them all. Fails when the line is gone (a hang-up) or takes
  // nothing for the driver's timeout; *taken is how many of the bytes went
  // out, all of them on success.
  virtual platform::Status FossilTransmit(std::string_view bytes,
                                          size_t* taken) = 0;

  // The most bytes the door gathers for one FossilTransmit: a FOSSIL
  // driver's 4 KB transmit buffer, unless the line takes far more at once.
  virtual size_t TransmitBlockSize() const { return kFossilBlockSize; }
  // Waits until the line has sent everything it was given, as the driver's
  // function 08h does, so that the door's end loses nothing of the screen.
  // Reports nothing back.
  virtual void FossilFlushOutput() {}

  // True when descriptor fd is the very file the caller's line or the local
  // screen is (the same device and inode).
  virtual bool SharesFileWith(int fd) const {
    (void)fd;
    return false;
  }
  // True when descriptor fd is the very file the caller's line is.
  virtual bool IsLine(int fd) const {
    (void)fd;
    return false;
  }
};

// True when descriptor fd is the very file that one of FOSSIL_COM1 ...
// FOSSIL_COM9 names: what can be known of the caller's line before it is
// open.
bool IsConfiguredLine(const DoorOptions& options, int fd);
// The same once the drop file is read: also true when fd is the very file
// of the descriptor the drop file names.
bool IsConfiguredLine(const DoorOptions& options, const CallerLine& line,
                      int fd);

// The POSIX stand-in for the resident driver, for the caller's line, set up
// by the options the board gave in the environment. Opening the line can
// fail like opening a file.
platform::Status OpenPosixFossil(const CallerLine& line,
                                 const DoorOptions& options,
                                 std::unique_ptr<Fossil>* fossil);

}  // namespace door

#endif  // DOOR_FOSSIL_H_
