#include "maint/command_words.h"

#include <gtest/gtest.h>

#include "maint/number_text.h"

namespace maint {
namespace {

TEST(SplitCommandWords, Table) {
  struct Case {
    std::string tail;
    std::array<std::string, 5> words;
  } cases[] = {
      {"", {"", "", "", "", ""}},
      {"    ", {"", "", "", "", ""}},
      {"*1 john smith +30", {"*1", "JOHN", "SMITH", "+30", ""}},
      {"*1  JOHN SMITH", {"*1", "", "JOHN", "SMITH", ""}},
      {"  update ", {"UPDATE", "", "", "", ""}},
      {"a b c d e f g", {"A", "B", "C", "D", "E"}},
      {"a\tb c", {"A\tB", "C", "", "", ""}},
      {"stats r\xe9port.txt", {"STATS", "R\xe9PORT.TXT", "", "", ""}},
  };
  for (const Case& c : cases) {
    CommandWords w = SplitCommandWords(c.tail);
    for (int i = 0; i < 5; ++i) EXPECT_EQ(w.word[i + 1], c.words[i]) << c.tail;
  }
}

TEST(NumberText, LeadingNumberAndRounding) {
  struct Case {
    const char* text;
    double value;
  } cases[] = {{"30", 30}, {"+30", 30}, {"-7", -7},   {"  12x", 12},
               {"ABC", 0}, {"", 0},     {"2.5", 2.5}, {".5", 0.5},
               {"-", 0},   {"1e3", 1},  {"12-31", 12}};
  for (const Case& c : cases) {
    EXPECT_DOUBLE_EQ(LeadingNumber(c.text), c.value) << c.text;
  }
  EXPECT_EQ(RoundHalfEven(2.5), 2);
  EXPECT_EQ(RoundHalfEven(3.5), 4);
  EXPECT_EQ(RoundHalfEven(-2.5), -2);
  EXPECT_EQ(RoundHalfEven(2.6), 3);
}

}  // namespace
}  // namespace maint
