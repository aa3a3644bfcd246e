// SPDX-License-Identifier: MIT
#include "door/door_output.h"

#include <gtest/gtest.h>

#include "door/exit_status.h"
#include "door/line_writer.h"
#include "door/tests/fake_fossil.h"

namespace door {
namespace {

TEST(DoorOutputTest, LocalScreenThenLineThenCodes) {
  std::string trace;
  TraceFossil fossil(&trace);
  StringCodes codes;
  DoorOutput output(&fossil, &codes);
  ASSERT_TRUE(output.Display("Hi").ok());
  ASSERT_TRUE(output.LineEnd().ok());
  ASSERT_TRUE(output.Display(std::string("\0\x1b\xff", 3)).ok());
  ASSERT_TRUE(output.Display("").ok());
  EXPECT_EQ(trace, "");  // gathered until a block is full or flushed
  ASSERT_TRUE(output.Flush().ok());
  const std::string block("Hi\r\n\0\x1b\xff", 7);
  EXPECT_EQ(trace, "L" + block + "T" + block);
  // Line ends are not echoed.
  EXPECT_EQ(codes.contents, "72105027255");
  EXPECT_EQ(codes.flushes, 1);
}

// A full block goes out before the next character; the rest waits for the
// flush.
TEST(DoorOutputTest, BlocksOfFourKilobytes) {
  std::string trace;
  TraceFossil fossil(&trace);
  StringCodes codes;
  DoorOutput output(&fossil, &codes);
  const std::string line(4094, 'x');
  ASSERT_TRUE(output.Display(line).ok());
  ASSERT_TRUE(output.LineEnd().ok());
  EXPECT_EQ(trace, "");
  ASSERT_TRUE(output.Display("y").ok());
  EXPECT_EQ(trace, "L" + line + "\r\nT" + line + "\r\n");
  EXPECT_EQ(codes.contents.size(), 3u * 4094);
  ASSERT_TRUE(output.Flush().ok());
  EXPECT_EQ(trace.substr(trace.size() - 4), "LyTy");
  EXPECT_EQ(codes.contents.substr(codes.contents.size() - 3), "121");
}

// Only the codes of what the line took are written: a line that fails
// after "Hi\r\nA" of "Hi\r\nAB" gets the codes of H, i and A.
TEST(DoorOutputTest, CodesOfWhatTheLineTookOnly) {
  class FailingFossil : public Fossil {
   public:
    void FossilLocalWrite(std::string_view) override {}
    platform::Status FossilTransmit(std::string_view bytes,
                                    size_t* taken) override {
      *taken = bytes.size() - 1;
      return WriteFault("the caller's line", "gone");
    }
  } fossil;
  StringCodes codes;
  DoorOutput output(&fossil, &codes);
  ASSERT_TRUE(output.Display("Hi").ok());
  ASSERT_TRUE(output.LineEnd().ok());
  ASSERT_TRUE(output.Display("AB").ok());
  EXPECT_EQ(ExitStatusOf(output.Flush()), kDiskWrite);
  EXPECT_EQ(codes.contents, "7210565");
}

// A line is gathered whole, its end included, only where it fits in the
// block; the bytes and codes are those of Display and LineEnd.
TEST(DoorOutputTest, LinesGatheredWholeWhereTheyFit) {
  std::string trace;
  TraceFossil fossil(&trace);
  StringCodes codes;
  DoorOutput output(&fossil, &codes);
  const std::string line(4090, 'x');
  ASSERT_TRUE(output.Display(line).ok());
  const std::string_view too_long[] = {"ab", "cde"};  // 7 bytes, 6 left
  EXPECT_FALSE(output.GatherLine(too_long, 2));
  const std::string_view fits[] = {"ab", "\xff", "c"};  // exactly the 6
  EXPECT_TRUE(output.GatherLine(fits, 3));
  EXPECT_EQ(trace, "");
  EXPECT_FALSE(output.GatherLine(fits, 0));  // a full block: not even CR LF
  ASSERT_TRUE(output.LineEnd().ok());
  ASSERT_TRUE(output.Flush().ok());
  const std::string block = line +
                            "ab\xff"
                            "c\r\n";
  EXPECT_EQ(trace, "L" + block + "T" + block + "L\r\nT\r\n");
  std::string wanted;
  for (size_t i = 0; i < line.size(); ++i) wanted += "120";
  EXPECT_EQ(codes.contents, wanted + "979825599");
}

TEST(DoorOutputTest, WithoutCodeOutputOnlyTheScreenAndTheLine) {
  std::string trace;
  TraceFossil fossil(&trace);
  DoorOutput output(&fossil, nullptr);
  ASSERT_TRUE(output.Display("A").ok());
  ASSERT_TRUE(output.Flush().ok());
  EXPECT_EQ(trace, "LATA");
}

}  // namespace
}  // namespace door
