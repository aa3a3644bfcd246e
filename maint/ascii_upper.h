#ifndef MAINT_ASCII_UPPER_H_
#define MAINT_ASCII_UPPER_H_

#include <string>

namespace maint {

// Changes a to z to A to Z and nothing else, whatever the locale: the
// code page's accented letters keep their case, as they did on DOS.
inline std::string AsciiUpper(std::string text) {
  for (char& c : text) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return text;
}

}  // namespace maint

#endif  // MAINT_ASCII_UPPER_H_
