// SPDX-License-Identifier: MIT
// Any command tail splits into at most five words without blanks.
#include <cstddef>
#include <cstdint>
#include <string>

#include "maint/config/command_words.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string tail(reinterpret_cast<const char*>(data), size);
  maint::CommandWords words = maint::SplitCommandWords(tail);
  size_t total = 0;
  for (int i = 1; i <= 5; ++i) {
    if (words.word[i].find(' ') != std::string::npos) __builtin_trap();
    total += words.word[i].size();
  }
  if (total > size) __builtin_trap();
  return 0;
}
