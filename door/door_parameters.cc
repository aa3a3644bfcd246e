#include "door/door_parameters.h"

#include <limits>

#include "board/number_text.h"

namespace door {

int32_t ParseUserIndex(const std::string& text) {
  const int64_t value = board::RoundHalfEven(board::LeadingNumber(text));
  if (value > std::numeric_limits<int32_t>::max()) {
    return std::numeric_limits<int32_t>::max();
  }
  if (value < std::numeric_limits<int32_t>::min()) {
    return std::numeric_limits<int32_t>::min();
  }
  return static_cast<int32_t>(value);
}

DoorParameters ParseDoorParameters(int argc, char** argv) {
  DoorParameters parameters;
  if (argc > 1) parameters.userIndex = ParseUserIndex(argv[1]);
  if (argc > 2) parameters.controlDirectory = argv[2];
  if (argc > 3) parameters.screenName = argv[3];
  return parameters;
}

}  // namespace door
