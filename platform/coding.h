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

inline uint64_t DecodeFixed64(const char* p) {
  return DecodeFixed32(p) | (static_cast<uint64_t>(DecodeFixed32(p + 4)) << 32);
}

inline void EncodeFixed64(char* p, uint64_t value) {
  EncodeFixed32(p, static_cast<uint32_t>(value));
  EncodeFixed32(p + 4, static_cast<uint32_t>(value >> 32));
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

// The steps of Hash64, shared by the hash of one run of bytes and of many
// segments side by side.
namespace hash64 {
constexpr uint64_t kPrime1 = 0x9E3779B185EBCA87ull;
constexpr uint64_t kPrime2 = 0xC2B2AE3D27D4EB4Full;
inline uint64_t Rotl(uint64_t v, int bits) {
  return (v << bits) | (v >> (64 - bits));
}
// The length tells "ab" from "ab" and a zero byte.
inline uint64_t Start(size_t n) {
  return 0x27D4EB2F165667C5ull ^ (static_cast<uint64_t>(n) * kPrime1);
}
// One word of 8 bytes, little-endian, or the last few filled with zeroes.
inline uint64_t Mix(uint64_t h, uint64_t word) {
  return h ^ (Rotl(word * kPrime2, 31) * kPrime1);
}
inline uint64_t Round(uint64_t h, uint64_t word) {
  return Rotl(Mix(h, word), 27) * kPrime1 + 0x85EBCA77C2B2AE63ull;
}
// Every input bit reaches every output bit.
inline uint64_t Finish(uint64_t h) {
  h ^= h >> 33;
  h *= 0xFF51AFD7ED558CCDull;
  h ^= h >> 33;
  h *= 0xC4CEB9FE1A85EC53ull;
  h ^= h >> 33;
  return h;
}
}  // namespace hash64

// The 64-bit hash of n bytes, taken 8 bytes at a time: ten times as fast
// as Fnv1a on the megabytes a change of the message base writes, every
// bit of the result depending on every bit of the input. Like Fnv1a it
// tells changed bytes apart and is no defence against a chosen collision.
inline uint64_t Hash64(const char* data, size_t n) {
  uint64_t h = hash64::Start(n);
  size_t at = 0;
  for (; at + 8 <= n; at += 8) h = hash64::Round(h, DecodeFixed64(data + at));
  uint64_t tail = 0;
  for (size_t k = 0; at + k < n; ++k) {
    tail |= static_cast<uint64_t>(static_cast<unsigned char>(data[at + k]))
            << (8 * k);
  }
  return hash64::Finish(hash64::Mix(h, tail));
}

// Hash64 of each `segment` bytes of data[0, count * segment), into
// hashes[0, count): the same values, four segments at a time, whose chains
// of multiplications run side by side instead of one after the other.
inline void Hash64Segments(const char* data, size_t segment, size_t count,
                           uint64_t* hashes) {
  size_t k = 0;
  if (segment % 8 == 0) {
    for (; k + 4 <= count; k += 4) {
      const char* p = data + k * segment;
      uint64_t h[4];
      for (uint64_t& v : h) v = hash64::Start(segment);
      for (size_t at = 0; at < segment; at += 8) {
        for (int j = 0; j < 4; ++j) {
          h[j] = hash64::Round(h[j], DecodeFixed64(p + j * segment + at));
        }
      }
      // No bytes are left over: the tail is a word of zeroes.
      for (int j = 0; j < 4; ++j) {
        hashes[k + j] = hash64::Finish(hash64::Mix(h[j], 0));
      }
    }
  }
  for (; k < count; ++k) hashes[k] = Hash64(data + k * segment, segment);
}

}  // namespace platform

#endif  // PLATFORM_CODING_H_
