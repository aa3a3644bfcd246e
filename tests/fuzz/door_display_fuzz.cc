// SPDX-License-Identifier: MIT
// Any display file and any stored date: the door sends every line of the
// text (up to a Ctrl-Z) cut to 255 characters with the first "[expdat]"
// replaced by the date, to the screen and the line in the same blocks (each
// to the screen first), and the codes of the same characters to standard
// output.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "door/door.h"
#include "door/door_date.h"
#include "door/tests/fake_fossil.h"
#include "platform/coding.h"
#include "platform/fake_env.h"

namespace {

// Keeps what the line took, and traps unless each block reached the screen
// just before the line.
class BlockFossil : public door::Fossil {
 public:
  explicit BlockFossil(std::string* sent) : sent_(sent) {}
  void FossilLocalWrite(std::string_view bytes) override {
    if (!shown_.empty()) __builtin_trap();
    shown_ = bytes;
  }
  platform::Status FossilTransmit(std::string_view bytes,
                                  size_t* taken) override {
    *taken = bytes.size();
    if (shown_ != bytes) __builtin_trap();
    shown_.clear();
    sent_->append(bytes);
    return platform::Status::OK();
  }

 private:
  std::string* sent_;
  std::string shown_;
};

// The display as the line rules give it, written out independently: lines
// end at CR or LF (an LF right after a CR belongs to it), the text at its
// end or at
// the first Ctrl-Z; a line keeps 255 characters, the first marker becomes
// the date and the result is cut to 255 again.
void Expected(const std::string& file, const std::string& date,
              std::string* sent, std::string* codes) {
  std::string text = file.substr(0, file.find('\x1a'));
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find_first_of("\r\n", pos);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(pos, end - pos).substr(0, 255);
    pos = end + 1;
    if (end < text.size() && text[end] == '\r' && pos < text.size() &&
        text[pos] == '\n') {
      ++pos;
    }
    const size_t marker = line.find("[expdat]");
    if (marker != std::string::npos) {
      line = (line.substr(0, marker) + date + line.substr(marker + 8))
                 .substr(0, 255);
    }
    *sent += line + "\r\n";
    for (char c : line) *codes += std::to_string(static_cast<uint8_t>(c));
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 4) return 0;
  int32_t day_number;
  std::memcpy(&day_number, data, 4);
  const std::string display(reinterpret_cast<const char*>(data) + 4, size - 4);
  // The model below knows the date marker only: a screen with the door's
  // other markers is no input for it.
  if (display.find("[name]") != std::string::npos ||
      display.find("[daysleft]") != std::string::npos) {
    return 0;
  }

  platform::FakeEnv env;
  env.SetFile("dorinfo1.def", "BBS\r\nSYSOP\r\nNAME\r\nCOM1\r\n");
  env.SetFile("C:\\BBS\\KESTRAVA.CTL",
              "EXTDATEDIR C:\\BBS\r\nQBBSBBSDIR C:\\BBS\r\n");
  std::string record(158, ' ');
  record[119] = 0;  // plain text: EXP.ASC
  platform::EncodeFixed16(&record[152], 1);
  env.SetFile("C:\\BBS\\USERS.BBS", record);
  env.SetFile("C:\\BBS\\KESTRAVA.DAT",
              platform::Fixed32Bytes(static_cast<uint32_t>(day_number)));
  env.SetFile("C:\\BBS\\EXP.ASC", display);

  door::DoorParameters parameters;
  parameters.userIndex = 0;
  parameters.userIndexIsNumber = true;
  parameters.controlDirectory = "C:\\BBS";
  parameters.screenName = "C:\\BBS\\EXP";
  std::string sent;
  door::StringCodes codes;
  auto open_fossil = [&sent](const door::CallerLine&,
                             std::unique_ptr<door::Fossil>* f) {
    f->reset(new BlockFossil(&sent));
    return platform::Status::OK();
  };
  if (!door::RunDoor(&env, parameters, open_fossil, &codes).ok()) {
    __builtin_trap();
  }
  std::string expected_sent, expected_codes;
  Expected(display, door::DoorDateText(day_number), &expected_sent,
           &expected_codes);
  if (sent != expected_sent || codes.contents != expected_codes) {
    __builtin_trap();
  }
  return 0;
}
