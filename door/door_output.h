// SPDX-License-Identifier: MIT
// The door's one output point, as a door library's display call: every
// display character goes to the local screen, to the caller's line and, as
// its decimal code, to the code output; the line ends go to the screen and
// the line only. What is displayed is gathered into blocks of the driver's
// transmit block size (4 KB, as a FOSSIL driver's transmit buffer gathers
// it, or more on a line that takes more at once), and sent when a block is
// full and on Flush: a write per character would make the door far slower
// than the line.
#ifndef DOOR_DOOR_OUTPUT_H_
#define DOOR_DOOR_OUTPUT_H_

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "door/fossil.h"
#include "platform/status.h"

namespace door {

// Where the display characters' codes go: standard output, or a test's
// string. Its writes are gathered into blocks.
class CodeOutput {
 public:
  virtual ~CodeOutput() = default;
  // False when the codes must be left out: standard output is a terminal,
  // or the very file of the caller's line or the local screen; or they may
  // be, since nothing can read them (the null device). Asked once, when
  // the line is open.
  virtual bool Wanted(const Fossil& fossil) = 0;
  // The caller's line as the drop file names it, told before the line is
  // open, so that a report made before then can keep off it.
  virtual void CallerLineIs(const CallerLine& line) { (void)line; }
  virtual platform::Status Append(std::string_view codes) = 0;
  virtual platform::Status Flush() = 0;
};

class DoorOutput {
 public:
  // codes is nullptr when they are left out.
  DoorOutput(Fossil* fossil, CodeOutput* codes)
      : fossil_(fossil),
        codes_(codes),
        block_size_(fossil->TransmitBlockSize()),
        block_(new char[block_size_]) {}

  // One character to the local screen, then to the caller's line; it goes
  // out unchanged, control characters and escape sequences included.
  platform::Status SendChar(uint8_t ch);
  // The code of the character just sent, in decimal without leading zeros
  // or separators (the line Hi gives 72105), written once the line has
  // taken the character.
  void EchoCode();
  // SendChar and EchoCode for each character of a display line.
  platform::Status Display(std::string_view text);
  // Carriage return and line feed, with SendChar alone.
  platform::Status LineEnd();
  // Display for each of the pieces of a line, then LineEnd, when all of it
  // fits in what is left of the block (nothing is sent then); false, with
  // nothing gathered, when it does not.
  bool GatherLine(const std::string_view* pieces, size_t count);
  // Sends everything gathered: the local screen, the line, then the codes.
  platform::Status Flush();

 private:
  // Sends the gathered block, local screen first, and hands its codes on.
  platform::Status SendBlock();

  Fossil* fossil_;
  CodeOutput* codes_;
  const size_t block_size_;
  // The block as gathered: the first filled_ of its block_size_ bytes.
  std::unique_ptr<char[]> block_;
  size_t filled_ = 0;
  // Where in block_ the bytes without a code stand (the line ends), in
  // order; every other byte's code is written.
  std::vector<size_t> unechoed_;
  std::string codes_text_;
};

}  // namespace door

#endif  // DOOR_DOOR_OUTPUT_H_
