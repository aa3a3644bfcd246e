// SPDX-License-Identifier: MIT
#include "platform/cp437.h"

#include <iconv.h>
#include <langinfo.h>

#include <cstdint>
#include <cstring>

namespace platform {

namespace {

// The glyphs the PC's character generator shows for codes 0 to 31, then 127.
const char* const kControlGlyphs[33] = {
    " ",      "\u263A", "\u263B", "\u2665", "\u2666", "\u2663", "\u2660",
    "\u2022", "\u25D8", "\u25CB", "\u25D9", "\u2642", "\u2640", "\u266A",
    "\u266B", "\u263C", "\u25BA", "\u25C4", "\u2195", "\u203C", "\u00B6",
    "\u00A7", "\u25AC", "\u21A8", "\u2191", "\u2193", "\u2192", "\u2190",
    "\u221F", "\u2194", "\u25B2", "\u25BC", "\u2302"};

iconv_t Converter() {
  // Opened on the first call and kept for the life of the process; a failed open is remembered
  // too, and not tried again.
  static iconv_t cd = iconv_open("UTF-8", "CP437");
  return cd;
}

}  // namespace

bool IsAscii(std::string_view cp437) {
  // Eight bytes at a time: none has its high bit set.
  const char* p = cp437.data();
  const size_t n = cp437.size();
  size_t at = 0;
  uint64_t high = 0;
  for (; at + 8 <= n; at += 8) {
    uint64_t word;
    // Copying avoids an unaligned read. Byte order does not matter, since only the high bit of
    // each byte is tested.
    std::memcpy(&word, p + at, 8);
    high |= word;
  }
  // Leftover bytes land in the lowest byte of `high`, which the mask covers as well. Empty text
  // leaves 0 and counts as ASCII.
  for (; at < n; ++at) high |= static_cast<unsigned char>(p[at]);
  return (high & 0x8080808080808080ull) == 0;
}

bool IsPrintableAscii(std::string_view cp437) {
  // Eight bytes at a time: a byte is 32 to 126 when its high bit is clear,
  // the byte plus 0x60 has it set (32 and up) and the byte plus 1 has it
  // clear (below 127). Below 128 neither sum carries into the next byte.
  constexpr uint64_t kHigh = 0x8080808080808080ull;
  constexpr uint64_t kEvery = 0x0101010101010101ull;
  const char* p = cp437.data();
  const size_t n = cp437.size();
  size_t at = 0;
  for (; at + 8 <= n; at += 8) {
    uint64_t word;
    std::memcpy(&word, p + at, 8);
    if ((word & kHigh) != 0 || ((word + kEvery * 0x60) & kHigh) != kHigh ||
        ((word + kEvery) & kHigh) != 0) {
      return false;
    }
  }
  for (; at < n; ++at) {
    const auto byte = static_cast<unsigned char>(p[at]);
    if (byte < 32 || byte >= 127) return false;
  }
  return true;
}

std::string Cp437ToUtf8(const std::string& cp437) {
  // ASCII is the same in both, and most of what is shown.
  if (IsAscii(cp437)) return cp437;
  iconv_t cd = Converter();
  // Without a converter the text goes back unconverted rather than being lost.
  if (cd == reinterpret_cast<iconv_t>(-1)) return cp437;
  std::string out;
  // No CP437 character needs more than three bytes in UTF-8.
  out.reserve(cp437.size() * 3);
  for (unsigned char byte : cp437) {
    if (byte < 128) {
      out += static_cast<char>(byte);
      continue;
    }
    char in[1] = {static_cast<char>(byte)};
    char converted[8];
    char* in_ptr = in;
    size_t in_left = 1;
    char* out_ptr = converted;
    size_t out_left = sizeof converted;
    if (iconv(cd, &in_ptr, &in_left, &out_ptr, &out_left) ==
        static_cast<size_t>(-1)) {
      // Puts the shared descriptor back in its initial state, so one failed byte cannot affect the
      // next; that byte shows as a question mark.
      iconv(cd, nullptr, nullptr, nullptr, nullptr);
      out += '?';
      continue;
    }
    // What iconv used is the buffer less what is left: byte 0x82 becomes two bytes, so out_left is
    // 6 and 8 - 6 are appended.
    out.append(converted, sizeof converted - out_left);
  }
  return out;
}

std::string Cp437ToUtf8Glyphs(const std::string& cp437) {
  if (IsPrintableAscii(cp437)) return cp437;
  std::string out;
  std::string run;
  for (unsigned char byte : cp437) {
    if (byte < 32 || byte == 127) {
      // The pending run must go out before the glyph to keep the order: for "A", 1, "B" this
      // appends "A", then the glyph for 1, and "B" follows after the loop.
      out += Cp437ToUtf8(run);
      run.clear();
      // Code 127 has its glyph in slot 32, right after those for 0 to 31.
      out += kControlGlyphs[byte == 127 ? 32 : byte];
    } else {
      run += static_cast<char>(byte);
    }
  }
  out += Cp437ToUtf8(run);
  return out;
}

bool LocaleIsUtf8() {
  const char* codeset = nl_langinfo(CODESET);
  return codeset != nullptr && (std::strcmp(codeset, "UTF-8") == 0 ||
                                std::strcmp(codeset, "utf8") == 0);
}

}  // namespace platform
