// SPDX-License-Identifier: MIT
#include "maint/config/command_words.h"

#include "board/ascii_upper.h"

namespace maint {

using board::AsciiUpper;

CommandWords SplitCommandWords(const std::string& tail) {
  return SplitCommandWordsAsTyped(AsciiUpper(tail));
}

CommandWords SplitCommandWordsAsTyped(const std::string& tail) {
  CommandWords words;
  size_t start = tail.find_first_not_of(' ');
  if (start == std::string::npos) return words;
  const std::string text = tail.substr(start);
  size_t counter = 1;
  std::string current;
  for (char c : text) {
    if (c != ' ') {
      current += c;
      continue;
    }
    // Every blank closes a word, even an empty one: "A  B" fills word[1] and word[3]. The counter
    // runs on past 5, which drops later words.
    if (counter <= 5) words.word[counter] = current;
    ++counter;
    current.clear();
  }
  // The last word has no blank behind it to close it.
  if (counter <= 5) words.word[counter] = current;
  return words;
}

}  // namespace maint
