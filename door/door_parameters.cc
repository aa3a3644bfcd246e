#include "door/door_parameters.h"

#include <limits>

namespace door {

bool ParseUserIndex(const std::string& text, int32_t* user_index) {
  size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  if (i == text.size()) return false;
  int64_t value = 0;
  constexpr int64_t kMax = std::numeric_limits<int32_t>::max();
  for (; i < text.size(); ++i) {
    if (text[i] < '0' || text[i] > '9') return false;
    value = value * 10 + (text[i] - '0');
    if (value > kMax) value = kMax;
  }
  *user_index = static_cast<int32_t>(value);
  return true;
}

DoorParameters ParseDoorParameters(int argc, char** argv) {
  DoorParameters parameters;
  if (argc > 1) parameters.userIndexText = argv[1];
  parameters.userIndexIsNumber =
      ParseUserIndex(parameters.userIndexText, &parameters.userIndex);
  if (argc > 2) parameters.controlDirectory = argv[2];
  if (argc > 3) parameters.screenName = argv[3];
  return parameters;
}

}  // namespace door
