// SPDX-License-Identifier: MIT
#include "door/byte_scan.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace door {
namespace {

// Every stretch of a few random texts, at every start and length that the
// sixteen-byte steps and the byte-by-byte rest can meet, against a plain
// search; the texts hold few of the bytes sought, and runs of them.
TEST(ByteScanTest, AgreesWithAPlainSearch) {
  std::mt19937 random(33);
  const std::string alphabet = "ab\r\n[[\xff";
  for (int text = 0; text < 20; ++text) {
    std::string bytes(80, 'x');
    for (char& c : bytes) {
      if (random() % 4 == 0) c = alphabet[random() % alphabet.size()];
    }
    const char* const data = bytes.data();
    for (size_t from = 0; from < 40; ++from) {
      for (size_t to = from; to <= bytes.size(); ++to) {
        const char* const end = data + to;
        const auto plain = [&](char a, char b) {
          const char* at = data + from;
          while (at < end && *at != a && *at != b) ++at;
          return at;
        };
        ASSERT_EQ(FindEither(data + from, end, '\r', '\n'), plain('\r', '\n'));
        ASSERT_EQ(Find(data + from, end, '\xff'), plain('\xff', '\xff'));
        // Each bracket in order, and a visit that asks to stop does stop.
        std::vector<const char*> wanted;
        for (const char* at = data + from; at < end; ++at) {
          if (*at == '[') wanted.push_back(at);
        }
        for (size_t stop = 0; stop <= wanted.size(); ++stop) {
          std::vector<const char*> visited;
          ForEachOf(data + from, end, '[', [&](const char* at) {
            visited.push_back(at);
            return visited.size() != stop;
          });
          ASSERT_EQ(visited,
                    std::vector<const char*>(
                        wanted.begin(),
                        wanted.begin() + (stop == 0 ? wanted.size() : stop)));
        }
      }
    }
  }
}

}  // namespace
}  // namespace door
