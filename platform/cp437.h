// SPDX-License-Identifier: MIT
// Code page 437, the character set of every text the programs read and write.
#ifndef PLATFORM_CP437_H_
#define PLATFORM_CP437_H_

#include <string>
#include <string_view>

namespace platform {

// Converts CP437 bytes to UTF-8 with the C library's iconv. Bytes below 32
// and 127 come out as the same control codes.
std::string Cp437ToUtf8(const std::string& cp437);

// For text that someone other than the sysop chose (a caller's name): bytes
// below 32 and 127 become the code page's graphic glyphs in UTF-8, as a DOS
// screen showed them, so they can never act as control codes on a terminal.
// Every other byte goes through Cp437ToUtf8.
std::string Cp437ToUtf8Glyphs(const std::string& cp437);

// True when every byte is below 128: the text reads the same in UTF-8,
// and Cp437ToUtf8 gives it back as it is.
bool IsAscii(std::string_view cp437);
// True when every byte is 32 to 126: Cp437ToUtf8Glyphs gives it back as it
// is.
bool IsPrintableAscii(std::string_view cp437);

// True when the locale's codeset (after setlocale) is UTF-8.
bool LocaleIsUtf8();

}  // namespace platform

#endif  // PLATFORM_CP437_H_
