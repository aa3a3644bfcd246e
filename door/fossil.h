// The two functions of the FOSSIL communications driver the door uses.
#ifndef DOOR_FOSSIL_H_
#define DOOR_FOSSIL_H_

#include <cstdint>
#include <memory>

#include "platform/status.h"

namespace door {

class Fossil {
 public:
  virtual ~Fossil() = default;

  // Shows one character on the local screen, which interprets ANSI itself.
  // The driver reports nothing back, so this cannot fail.
  virtual void FossilLocalWrite(uint8_t ch) = 0;
  // Hands one character to the caller's line and returns once the line has
  // taken it. Fails only when the line is gone (a hang-up).
  virtual platform::Status FossilTransmit(uint8_t ch) = 0;
};

// The POSIX stand-in for the resident driver, for port fossilPort (0 for
// COM1, -1 for a local logon without a line). Its settings come from the
// environment (FOSSIL_COM1, FOSSIL_COM2..., FOSSIL_LOCAL), since the
// driver's set-up lies outside the door. Opening the line can fail like
// opening a file.
platform::Status OpenPosixFossil(int16_t fossilPort,
                                 std::unique_ptr<Fossil>* fossil);

}  // namespace door

#endif  // DOOR_FOSSIL_H_
