// SPDX-License-Identifier: MIT
#include "door/door_parameters.h"

#include <limits>
#include <vector>

namespace door {

bool ParseUserIndex(const std::string& text, int32_t* user_index) {
  size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  if (i == text.size()) return false;
  int64_t value = 0;
  constexpr int64_t kMax = std::numeric_limits<int32_t>::max();
  for (; i < text.size(); ++i) {
    // Blanks count only in front: "5 " is refused. The result is stored only after the whole text
    // has passed, so a refused text leaves *user_index as it was.
    if (text[i] < '0' || text[i] > '9') return false;
    value = value * 10 + (text[i] - '0');
    // Capped at each digit, so the 64-bit product cannot overflow however long the text:
    // 5000000000 becomes 2147483647. The loop still runs on, and a later non-digit is refused.
    if (value > kMax) value = kMax;
  }
  *user_index = static_cast<int32_t>(value);
  return true;
}

DoorParameters ParseDoorParameters(int argc, char** argv) {
  static const std::string kOption = "--dropfile";
  DoorParameters parameters;
  std::vector<std::string> words;
  bool options_end = false;
  for (int i = 1; i < argc; ++i) {
    const std::string word = argv[i];
    if (!options_end && word == "--") {
      options_end = true;
    } else if (!options_end && word == kOption) {
      if (i + 1 < argc && argv[i + 1][0] != '\0') {
        // The next word is taken as the path whatever it looks like, even "--", and is skipped by
        // the loop.
        parameters.dropFilePath = argv[++i];
      } else {
        parameters.optionError = kOption + " needs the drop file's path";
      }
    } else if (!options_end &&
               word.compare(0, kOption.size() + 1, kOption + "=") == 0) {
      parameters.dropFilePath = word.substr(kOption.size() + 1);
      if (parameters.dropFilePath.empty()) {
        parameters.optionError = kOption + " needs the drop file's path";
      }
    } else {
      words.push_back(word);
    }
  }
  // Pads missing parameters with empty strings and drops words past the third, so the three
  // indexes below are always valid.
  words.resize(3);
  parameters.userIndexText = words[0];
  parameters.userFromDropFile = words[0] == "-";
  // "-" fails this parse and leaves userIndex at 0, which is also a real position; the two flags
  // have to be looked at before the index is used.
  parameters.userIndexIsNumber =
      ParseUserIndex(parameters.userIndexText, &parameters.userIndex);
  parameters.controlDirectory = words[1];
  parameters.screenName = words[2];
  return parameters;
}

}  // namespace door
