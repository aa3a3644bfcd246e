// SPDX-License-Identifier: MIT
// The command tail split into words 1 to 5.
#ifndef MAINT_CONFIG_COMMAND_WORDS_H_
#define MAINT_CONFIG_COMMAND_WORDS_H_

#include <array>
#include <string>

namespace maint {

struct CommandWords {
  // word[1] to word[5]; word[0] is unused. Each is empty when the tail did
  // not supply it, and never holds a blank.
  std::array<std::string, 6> word;
};

// Drops the tail's leading blanks and upper-cases a to z, then splits it at
// every single blank: two blanks in a row leave an empty word between them,
// and words after the fifth are dropped.
CommandWords SplitCommandWords(const std::string& tail);

// The same words as typed, without the upper-casing: a file that is to be
// created gets the name the sysop gave it.
CommandWords SplitCommandWordsAsTyped(const std::string& tail);

}  // namespace maint

#endif  // MAINT_CONFIG_COMMAND_WORDS_H_
