// The two functions of the FOSSIL communications driver the door uses, each
// handed a block of bytes (the door gathers them, as the driver's transmit
// buffer does).
#ifndef DOOR_FOSSIL_H_
#define DOOR_FOSSIL_H_

#include <cstdint>
#include <memory>
#include <string_view>

#include "door/door_options.h"
#include "door/door_status.h"

namespace door {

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
  virtual DoorStatus FossilTransmit(std::string_view bytes, size_t* taken) = 0;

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

// The POSIX stand-in for the resident driver, for port fossil_port (0 for
// COM1, -1 for a local logon without a line), set up by the options the
// board gave in the environment. Opening the line can fail like opening a
// file.
DoorStatus OpenPosixFossil(int16_t fossil_port, const DoorOptions& options,
                           std::unique_ptr<Fossil>* fossil);

}  // namespace door

#endif  // DOOR_FOSSIL_H_
