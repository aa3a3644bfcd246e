// SPDX-License-Identifier: MIT
// Fixed-width little-endian fields, as the host's files and the date file
// store them. Callers never cast structs over record bytes.
#ifndef PLATFORM_CODING_H_
#define PLATFORM_CODING_H_

#include <cstdint>
#include <string>

namespace platform {

inline uint16_t DecodeFixed16(const char* p) {
  const auto* b = reinterpret_cast<const unsigned char*>(p);
  return static_cast<uint16_t>(b[0] | (b[1] << 8));
}

inline int16_t DecodeSigned16(const char* p) {
  return static_cast<int16_t>(DecodeFixed16(p));
}

inline uint32_t DecodeFixed32(const char* p) {
  const auto* b = reinterpret_cast<const unsigned char*>(p);
  return static_cast<uint32_t>(b[0]) | (static_cast<uint32_t>(b[1]) << 8) |
         (static_cast<uint32_t>(b[2]) << 16) |
         (static_cast<uint32_t>(b[3]) << 24);
}

inline int32_t DecodeSigned32(const char* p) {
  return static_cast<int32_t>(DecodeFixed32(p));
}

inline void EncodeFixed16(char* p, uint16_t value) {
  p[0] = static_cast<char>(value & 0xff);
  p[1] = static_cast<char>(value >> 8);
}

inline void EncodeFixed32(char* p, uint32_t value) {
  p[0] = static_cast<char>(value & 0xff);
  p[1] = static_cast<char>((value >> 8) & 0xff);
  p[2] = static_cast<char>((value >> 16) & 0xff);
  p[3] = static_cast<char>(value >> 24);
}

inline std::string Fixed32Bytes(uint32_t value) {
  std::string bytes(4, '\0');
  EncodeFixed32(bytes.data(), value);
  return bytes;
}

// The 64-bit FNV-1a hash of n bytes, going on from `hash`: fast, and good
// enough to tell changed bytes and to sort names; no defence against a
// chosen collision.
inline uint64_t Fnv1a(const char* data, size_t n,
                      uint64_t hash = 14695981039346656037ull) {
  for (size_t i = 0; i < n; ++i) {
    hash ^= static_cast<unsigned char>(data[i]);
    hash *= 1099511628211ull;
  }
  return hash;
}

}  // namespace platform

#endif  // PLATFORM_CODING_H_
