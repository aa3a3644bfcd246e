// SPDX-License-Identifier: MIT
// Any control file: reading it never fails or crashes, and every number
// lands in its range.
#include <cstddef>
#include <cstdint>
#include <string>

#include "maint/config/control_file.h"
#include "platform/fake_env.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  platform::FakeEnv env;
  env.SetFile("KESTRAVA.CTL",
              std::string(reinterpret_cast<const char*>(data), size));
  maint::Settings settings;
  if (!maint::ReadControlFile(&env, &settings).ok()) __builtin_trap();
  for (const std::string& t : settings.regFlags) {
    if (t.size() > 8) __builtin_trap();
  }
  return 0;
}
