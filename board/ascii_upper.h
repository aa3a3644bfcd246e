// SPDX-License-Identifier: MIT
// Upper-casing as the board does it, for names and control keys alike.
#ifndef BOARD_ASCII_UPPER_H_
#define BOARD_ASCII_UPPER_H_

#include <string>

namespace board {

// Changes a to z to A to Z and nothing else, whatever the locale: the
// code page's accented letters keep their case, as they did on DOS.
inline std::string AsciiUpper(std::string text) {
  for (char& c : text) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return text;
}

}  // namespace board

#endif  // BOARD_ASCII_UPPER_H_
