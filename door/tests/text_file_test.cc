// SPDX-License-Identifier: MIT
#include "door/text_file.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "platform/fake_env.h"

namespace door {
namespace {

std::vector<std::string> Lines(const std::string& text) {
  platform::FakeEnv env;
  env.SetFile("F.TXT", text);
  std::unique_ptr<platform::RandomAccessFile> file;
  EXPECT_TRUE(
      env.OpenRandomAccess("F.TXT", platform::AccessMode::kReadOnly, &file)
          .ok());
  TextFileReader reader(file.get(), "F.TXT");
  std::vector<std::string> lines;
  std::string line;
  bool got_line;
  while (reader.ReadLine(&line, &got_line).ok() && got_line) {
    lines.push_back(line);
  }
  return lines;
}

using Texts = std::vector<std::string>;

TEST(TextFileReaderTest, LineEnds) {
  EXPECT_EQ(Lines(""), Texts{});
  EXPECT_EQ(Lines("a\r\nb"), (Texts{"a", "b"}));
  EXPECT_EQ(Lines("a\r\n"), Texts{"a"});
  EXPECT_EQ(Lines("a\r\n\r\n"), (Texts{"a", ""}));
  // A carriage return alone ends a line, and so does a line feed alone.
  EXPECT_EQ(Lines("a\rb\nc\r\n\nd"), (Texts{"a", "b", "c", "", "d"}));
  EXPECT_EQ(Lines("a\r\r\nb"), (Texts{"a", "", "b"}));
  EXPECT_EQ(Lines("a\nb\n"), (Texts{"a", "b"}));
  EXPECT_EQ(Lines("a\n\rb"), (Texts{"a", "", "b"}));
  EXPECT_EQ(Lines("\n\n"), (Texts{"", ""}));
}

// A CR LF split by the end of a read chunk is still one line end.
TEST(TextFileReaderTest, LineEndAcrossReadChunks) {
  const std::string first(4095, 'x');
  EXPECT_EQ(Lines(first + "\r\nnext\r\n"),
            (Texts{first.substr(0, 255), "next"}));
  EXPECT_EQ(Lines(std::string(4096, 'y') + "\nz"),
            (Texts{std::string(255, 'y'), "z"}));
}

TEST(TextFileReaderTest, CtrlZEndsTheText) {
  EXPECT_EQ(Lines("a\r\nb\x1a\r\nc"), (Texts{"a", "b"}));
  EXPECT_EQ(Lines("a\r\n\x1a"), Texts{"a"});
  EXPECT_EQ(Lines("\x1a"
                  "a"),
            Texts{});
}

// The door's display: each line taken from the read buffer when it lies
// whole in it, read on otherwise; the same lines as reading each.
TEST(TextFileReaderTest, BufferedLinesAreTheLinesRead) {
  // A first line, then one whose end is the last byte of the first read.
  const std::string chunk_end = "a\r\n" + std::string(64 * 1024 - 4, 'c');
  const Texts texts = {
      "a\rb\nc\r\n\nd\r\r\ne\n\rf",
      chunk_end + "\r\nnext\r\n",  // CR LF across two reads
      chunk_end + "\rnext",        // CR last in a read, no LF after
      chunk_end + "\n\r\n",        // LF last in a read
      std::string(300, 'x') + "\r\n" + std::string(70000, 'y') + "\nz",
      "a\r\nb\x1a\r\nc",
      "end without a line end",
      "",
  };
  for (const std::string& text : texts) {
    platform::FakeEnv env;
    env.SetFile("F.TXT", text);
    std::unique_ptr<platform::RandomAccessFile> file;
    ASSERT_TRUE(
        env.OpenRandomAccess("F.TXT", platform::AccessMode::kReadOnly, &file)
            .ok());
    TextFileReader reader(file.get(), "F.TXT");
    std::vector<std::string> lines;
    int buffered = 0;
    for (;;) {
      std::string_view line;
      std::string read;
      if (reader.NextBufferedLine(&line)) {
        ++buffered;
      } else {
        bool got_line;
        ASSERT_TRUE(reader.ReadLine(&read, &got_line).ok());
        if (!got_line) break;
        line = read;
      }
      lines.emplace_back(line);
    }
    EXPECT_EQ(lines, Lines(text)) << text.substr(0, 40);
    // All but the first line of a read, those across reads and the last.
    EXPECT_GE(buffered, static_cast<int>(lines.size()) - 3);
  }
}

TEST(TextFileReaderTest, LongLinesAreCutAcrossReadChunks) {
  // Longer than one read chunk, so the skipping crosses chunk borders.
  const std::string long_line(5000, 'x');
  EXPECT_EQ(Lines(long_line + "\r\nnext"),
            (Texts{std::string(kLineBufferSize, 'x'), "next"}));
}

}  // namespace
}  // namespace door
