#include "door/door_parameters.h"

#include <cmath>
#include <cstdlib>
#include <limits>

namespace door {

int32_t ParseUserIndex(const std::string& text) {
  size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  const size_t start = i;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
  bool digits = false;
  while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
    ++i;
    digits = true;
  }
  if (i < text.size() && text[i] == '.') {
    ++i;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
      ++i;
      digits = true;
    }
  }
  if (!digits) return 0;
  const double value =
      std::strtod(text.substr(start, i - start).c_str(), nullptr);
  // The default rounding mode takes an exact half to the even neighbour.
  const double rounded = std::nearbyint(value);
  constexpr double kMax = std::numeric_limits<int32_t>::max();
  constexpr double kMin = std::numeric_limits<int32_t>::min();
  if (!(rounded <= kMax)) return std::numeric_limits<int32_t>::max();
  if (!(rounded >= kMin)) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(rounded);
}

DoorParameters ParseDoorParameters(int argc, char** argv) {
  DoorParameters parameters;
  if (argc > 1) parameters.userIndex = ParseUserIndex(argv[1]);
  if (argc > 2) parameters.controlDirectory = argv[2];
  if (argc > 3) parameters.screenName = argv[3];
  return parameters;
}

}  // namespace door
