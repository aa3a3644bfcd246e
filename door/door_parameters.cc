// SPDX-License-Identifier: MIT
#include "door/door_parameters.h"

#include <limits>
#include <vector>

#include "door/door_options.h"

namespace door {

bool ParseUserIndex(const std::string& text, int32_t* user_index) {
  size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  // Blank or empty text fails here, and a failing call leaves *user_index as it was.
  if (i == text.size()) return false;
  int64_t value = 0;
  constexpr int64_t kMax = std::numeric_limits<int32_t>::max();
  for (; i < text.size(); ++i) {
    if (text[i] < '0' || text[i] > '9') return false;
    value = value * 10 + (text[i] - '0');
    // Clamping at each step keeps value * 10 + 9 far inside 64 bits however long the text is. The
    // loop still runs on, so a stray letter after an oversized number is refused.
    if (value > kMax) value = kMax;
  }
  *user_index = static_cast<int32_t>(value);
  return true;
}

DoorParameters ParseDoorParameters(int argc, char** argv) {
  static const std::string kDropFile = "--dropfile";
  static const std::string kNode = "--node";
  DoorParameters parameters;
  std::vector<std::string> words;
  bool options_end = false;
  // The option a word is, or nullptr; *value is its value, from "=" on or
  // from the next word.
  const auto option = [&](int* i, std::string* value) -> const std::string* {
    const std::string word = argv[*i];
    for (const std::string* name : {&kDropFile, &kNode}) {
      if (word == *name) {
        // Moving the caller's i on keeps the value from being read again as a word of its own. As
        // the last word, the option leaves value empty.
        if (*i + 1 < argc) *value = argv[++*i];
        return name;
      }
      // Comparing one character past the name takes in the "=": "--node=5" gives "5", while
      // "--nodes" is no option and becomes a plain word.
      if (word.compare(0, name->size() + 1, *name + "=") == 0) {
        *value = word.substr(name->size() + 1);
        return name;
      }
    }
    return nullptr;
  };
  for (int i = 1; i < argc; ++i) {
    std::string value;
    const std::string* name = options_end ? nullptr : option(&i, &value);
    // Comparing addresses is enough, since option returns a pointer to one of the two static
    // strings.
    if (name == &kDropFile) {
      parameters.dropFilePath = value;
      if (value.empty()) {
        parameters.optionError = kDropFile + " needs the drop file's path";
      }
    } else if (name == &kNode) {
      parameters.node = ParseNodeNumber(value);
      if (parameters.node == 0) {
        parameters.optionError = kNode + " needs the node's number (1 to 9999)";
      }
    } else if (!options_end && std::string(argv[i]) == "--") {
      options_end = true;
    } else {
      words.push_back(argv[i]);
    }
  }
  // Missing words become empty strings and those past the third are dropped, so the indexing below
  // stays in range.
  words.resize(3);
  parameters.userIndexText = words[0];
  parameters.userFromDropFile = words[0] == "-";
  parameters.userIndexIsNumber =
      ParseUserIndex(parameters.userIndexText, &parameters.userIndex);
  parameters.controlDirectory = words[1];
  parameters.screenName = words[2];
  return parameters;
}

}  // namespace door
