// SPDX-License-Identifier: MIT
#include "maint/config/command_words.h"

#include <gtest/gtest.h>

namespace maint {
namespace {

// Checks how a command tail is cut into five upper-case words: leading blanks are skipped, but
// behind a word two blanks leave an empty word between them, a tab separates nothing, and words
// past the fifth are dropped.
TEST(SplitCommandWords, Table) {
  struct Case {
    std::string tail;
    std::array<std::string, 5> words;
  } cases[] = {
      {"", {"", "", "", "", ""}},
      {"    ", {"", "", "", "", ""}},
      {"*1 john smith +30", {"*1", "JOHN", "SMITH", "+30", ""}},
      {"*1  JOHN SMITH", {"*1", "", "JOHN", "SMITH", ""}},
      {"  update ", {"UPDATE", "", "", "", ""}},
      {"a b c d e f g", {"A", "B", "C", "D", "E"}},
      {"a\tb c", {"A\tB", "C", "", "", ""}},
      {"stats r\xe9port.txt", {"STATS", "R\xe9PORT.TXT", "", "", ""}},
  };
  for (const Case& c : cases) {
    CommandWords w = SplitCommandWords(c.tail);
    // word is indexed from 1, the table from 0.
    for (int i = 0; i < 5; ++i) EXPECT_EQ(w.word[i + 1], c.words[i]) << c.tail;
  }
}

}  // namespace
}  // namespace maint
