// SPDX-License-Identifier: MIT
// Any control file: the door reads it without failing, its two paths stay
// within 64 characters, and every value is a run of the line without blanks
// that begins at column 11 or later.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "board/ascii_upper.h"
#include "door/door_control.h"
#include "door/text_file.h"
#include "platform/fake_env.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  platform::FakeEnv env;
  env.SetFile("KESTRAVA.CTL", text);
  std::unique_ptr<platform::RandomAccessFile> file;
  if (!door::OpenDoorFile(&env, "KESTRAVA.CTL", &file).ok()) __builtin_trap();
  door::TextFileReader reader(file.get(), "KESTRAVA.CTL");
  door::DoorControl control;
  if (!door::ReadDoorControl(&reader, &control).ok()) __builtin_trap();
  if (control.dateFilePath.size() > door::kDoorPathLength ||
      control.userFilePath.size() > door::kDoorPathLength) {
    __builtin_trap();
  }
  if (control.hasDateFile != !control.dateFilePath.empty() ||
      control.hasUserFile != !control.userFilePath.empty()) {
    __builtin_trap();
  }

  // The whole input as one line, whatever it holds.
  const std::string value = door::ControlValue(text);
  if (!value.empty()) {
    const size_t at = text.find(value, 10);
    if (at == std::string::npos) __builtin_trap();
    if (value.find_first_of(" \t") != std::string::npos) __builtin_trap();
    if (!(value[0] >= 'A' && value[0] <= 'Z') && value[0] != '/') {
      __builtin_trap();
    }
  }
  if (board::AsciiUpper(text).size() != text.size()) __builtin_trap();
  return 0;
}
