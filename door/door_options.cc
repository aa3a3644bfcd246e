// SPDX-License-Identifier: MIT
#include "door/door_options.h"

namespace door {

namespace {

// Empty and unset variables both give nullopt, so callers have one case to test; the text is
// copied out of what `lookup` returned.
std::optional<std::string> Value(
    const std::function<const char*(const char*)>& lookup, const char* name) {
  const char* value = lookup(name);
  if (value == nullptr || value[0] == '\0') return std::nullopt;
  return std::string(value);
}

// The text without the blanks around it, in lower case.
std::string Word(const std::string& text) {
  // Only the blank is trimmed: a tab stays part of the word, which then matches none of the
  // accepted ones.
  const size_t first = text.find_first_not_of(' ');
  if (first == std::string::npos) return "";
  std::string word = text.substr(first, text.find_last_not_of(' ') - first + 1);
  for (char& c : word) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return word;
}

}  // namespace

constexpr int kHighestNode = 9999;

int ParseNodeNumber(const std::string& text) {
  const std::string digits = Word(text);
  // The length and digit checks come before stoi, which throws on text without a number and on
  // overflow: " 12 " gives 12, "0007" gives 7, "00012" and "-1" give 0.
  if (digits.empty() || digits.size() > 4 ||
      digits.find_first_not_of("0123456789") != std::string::npos) {
    return 0;
  }
  const int node = std::stoi(digits);
  return node <= kHighestNode ? node : 0;
}

std::optional<bool> ParseFossilTelnet(const std::string& text) {
  const std::string word = Word(text);
  if (word == "yes") return true;
  if (word == "no") return false;
  return std::nullopt;
}

int ParseFossilTimeout(const std::string& text) {
  const size_t first = text.find_first_not_of(' ');
  if (first == std::string::npos) return kDefaultFossilTimeout;
  const size_t last = text.find_last_not_of(' ');
  const std::string digits = text.substr(first, last - first + 1);
  // Nine digits reach at most 999999999, which fits a 32-bit int, so stoi cannot overflow; a minus
  // sign is no digit, so "-5" gives the default of 60.
  if (digits.size() > 9 ||
      digits.find_first_not_of("0123456789") != std::string::npos) {
    return kDefaultFossilTimeout;
  }
  return std::stoi(digits);
}

bool ParseFossilCharsetIsUtf8(const std::string& text) {
  const std::string name = Word(text);
  return name == "utf8" || name == "utf-8";
}

DoorOptions ReadDoorOptions(
    const std::function<const char*(const char*)>& lookup) {
  DoorOptions options;
  // Starts at 1 and leaves entry 0 unset, so that the COM number is the index itself.
  for (int com = 1; com <= kHighestComPort; ++com) {
    const std::string name = "FOSSIL_COM" + std::to_string(com);
    options.fossilCom[com] = Value(lookup, name.c_str());
  }
  options.fossilLocal = Value(lookup, "FOSSIL_LOCAL");
  if (auto timeout = Value(lookup, "FOSSIL_TIMEOUT")) {
    options.fossilTimeout = ParseFossilTimeout(*timeout);
  }
  if (auto charset = Value(lookup, "FOSSIL_CHARSET")) {
    options.lineUtf8 = ParseFossilCharsetIsUtf8(*charset);
  }
  if (auto telnet = Value(lookup, "FOSSIL_TELNET")) {
    options.telnet = ParseFossilTelnet(*telnet);
  }
  // Any value but an empty one is enough; what it says is not looked at.
  options.boardEscapesTelnet = Value(lookup, "SBBSNODE").has_value();
  for (const char* name : {"SBBSNNUM", "TASK"}) {
    // TASK is tried only while the node is still 0, so an SBBSNNUM of "x" falls through to a TASK
    // of "3".
    if (options.node != 0) break;
    if (auto node = Value(lookup, name)) options.node = ParseNodeNumber(*node);
  }
  return options;
}

}  // namespace door
