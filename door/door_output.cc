#include "door/door_output.h"

#include <string>

namespace door {

platform::Status SendChar(Fossil* fossil, uint8_t ch) {
  fossil->FossilLocalWrite(ch);
  return fossil->FossilTransmit(ch);
}

platform::Status EchoCode(platform::WritableFile* codes, uint8_t ch) {
  return codes->Append(std::to_string(ch));
}

}  // namespace door
