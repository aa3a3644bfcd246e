// SPDX-License-Identifier: MIT
#include "maint/config/data_formats.h"

#include <cstdint>
#include <string>
#include <vector>

#include "board/calendar.h"
#include "gtest/gtest.h"

namespace maint {
namespace {

// Checks how data is written as CSV or JSON and how CSV is read back. CsvField, CsvLine and
// JsonString write single pieces, DataWriter makes rows of named columns, and NameUtf8 and IsoDate
// turn stored names and day numbers into text. A writer takes a row whole through Row, or value by
// value between BeginRow and EndRow, and both ways must give the same text. Begin and End frame
// the rows; tests that look at rows alone leave them out.
TEST(DataFormatTest, WordsInAnyCase) {
  DataFormat format = DataFormat::kCsv;
  EXPECT_TRUE(ParseDataFormat("JSON", &format));
  EXPECT_EQ(format, DataFormat::kJson);
  EXPECT_TRUE(ParseDataFormat("Csv", &format));
  EXPECT_EQ(format, DataFormat::kCsv);
  for (const char* word : {"", "xml", "csv ", "jsonl"}) {
    EXPECT_FALSE(ParseDataFormat(word, &format)) << word;
  }
}

// Each field comes back from the parser as it went in, whatever it holds.
TEST(CsvTest, FieldsComeBackAsTheyWent) {
  const std::vector<std::string> fields = {
      "plain",    "",   "a,b",           "say \"hi\"",       "two\r\nlines",
      "lf\nonly", "\"", " blanks kept ", "\xC3\xA9t\xC3\xA9"};
  const std::string line = CsvLine(fields);
  EXPECT_EQ(line.substr(line.size() - 2), "\r\n");
  // Two copies in a row show that a record's end lies past its CR LF, where the next record
  // begins.
  const std::vector<CsvRecord> records = ParseCsv(line + line);
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[0].fields, fields);
  EXPECT_EQ(records[1].fields, fields);
  EXPECT_EQ(records[0].begin, 0u);
  EXPECT_EQ(records[0].end, line.size());
  EXPECT_EQ(records[1].end, 2 * line.size());
}

TEST(CsvTest, QuotedOnlyWhenNeeded) {
  EXPECT_EQ(CsvField("JOHN SMITH"), "JOHN SMITH");
  EXPECT_EQ(CsvField("Smith, Jr"), "\"Smith, Jr\"");
  // The inner quote is doubled and the field put in quotes, so one quote becomes four.
  EXPECT_EQ(CsvField("6\" tall"), "\"6\"\" tall\"");
  EXPECT_EQ(CsvField("a\rb"), "\"a\rb\"");
  EXPECT_EQ(CsvLine({"a", "b c", ""}), "a,b c,\r\n");
}

TEST(CsvTest, RecordsEndedByLfAloneOrByTheText) {
  const std::vector<CsvRecord> records = ParseCsv("a,b\nc,\"d\ne\"\r\nf");
  ASSERT_EQ(records.size(), 3u);
  EXPECT_EQ(records[0].fields, (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(records[1].fields, (std::vector<std::string>{"c", "d\ne"}));
  EXPECT_EQ(records[2].fields, (std::vector<std::string>{"f"}));
  // The first record takes offsets 0 to 3, the second, with its quoted line break, 4 to 12, so f
  // stands at 13. No line end follows it, so its end is the size of the text.
  EXPECT_EQ(records[2].begin, 13u);
  EXPECT_EQ(records[2].end, 14u);
}

TEST(JsonTest, StringsEscaped) {
  EXPECT_EQ(JsonString("plain"), "\"plain\"");
  EXPECT_EQ(JsonString("a\"b\\c"), "\"a\\\"b\\\\c\"");
  EXPECT_EQ(JsonString(std::string("\n\r\t\x01\x1f\x7f", 6)),
            "\"\\n\\r\\t\\u0001\\u001f\\u007f\"");
  // The length is given because a plain literal would end at its NUL and make an empty string.
  EXPECT_EQ(JsonString(std::string("\0", 1)), "\"\\u0000\"");
  EXPECT_EQ(JsonString("\xC3\xA9"), "\"\xC3\xA9\"");
}

TEST(DataWriterTest, CsvRows) {
  DataWriter writer(DataFormat::kCsv, {"n", "name", "ok", "list", "none"});
  std::string out;
  writer.Begin(&out);
  writer.Row(
      {DataValue::Number(-3), DataValue::Text("Ann, B"), DataValue::Flag(true),
       DataValue::Numbers({30, 7}), DataValue::None()},
      &out);
  writer.Row({DataValue::Number(0), DataValue::Text(""), DataValue::Flag(false),
              DataValue::Numbers({}), DataValue::None()},
             &out);
  writer.End(&out);
  // In CSV an empty text, an empty list and None all leave an empty field, so a reader cannot tell
  // them apart; JSON keeps [] and null distinct.
  EXPECT_EQ(out,
            "n,name,ok,list,none\r\n"
            "-3,\"Ann, B\",yes,30 7,\r\n"
            "0,,no,,\r\n");
}

TEST(DataWriterTest, JsonArrayOfObjects) {
  DataWriter writer(DataFormat::kJson, {"n", "name", "ok", "list", "none"});
  std::string out;
  writer.Begin(&out);
  writer.Row(
      {DataValue::Number(7), DataValue::Text("A\"B"), DataValue::Flag(false),
       DataValue::Numbers({1}), DataValue::None()},
      &out);
  writer.Row({DataValue::Number(8), DataValue::Text("C"), DataValue::Flag(true),
              DataValue::Numbers({}), DataValue::None()},
             &out);
  writer.End(&out);
  EXPECT_EQ(out,
            "[\n"
            "  {\"n\": 7, \"name\": \"A\\\"B\", \"ok\": false, \"list\": [1], "
            "\"none\": null},\n"
            "  {\"n\": 8, \"name\": \"C\", \"ok\": true, \"list\": [], "
            "\"none\": null}\n"
            "]\n");
  // A new writer is needed here, because a writer remembers whether it has written a row: that
  // decides the comma before the next row and the line break before the closing bracket.
  DataWriter empty(DataFormat::kJson, {"n"});
  std::string none;
  empty.Begin(&none);
  empty.End(&none);
  EXPECT_EQ(none, "[]\n");
}

TEST(DataWriterTest, EveryFormatWritesOneFieldPerName) {
  // A row that holds too few or too many values: each format writes the
  // names' count, the missing ones empty.
  const std::vector<std::vector<DataValue>> rows = {
      {DataValue::Number(1)},
      {DataValue::Number(2), DataValue::Number(3), DataValue::Number(4)}};
  // Neither Begin nor End is called, so the strings hold no header and no brackets. A JSON row
  // brings the line break in front of it itself.
  std::string csv, json;
  DataWriter csv_writer(DataFormat::kCsv, {"a", "b"});
  DataWriter json_writer(DataFormat::kJson, {"a", "b"});
  for (const auto& row : rows) {
    csv_writer.Row(row, &csv);
    json_writer.Row(row, &json);
  }
  EXPECT_EQ(csv, "1,\r\n2,3\r\n");
  EXPECT_EQ(json, "\n  {\"a\": 1, \"b\": null},\n  {\"a\": 2, \"b\": 3}");
}

// A row given value by value: each value as the same value given as a
// DataValue writes it (a name as its NameUtf8 text, a date as its IsoDate
// text), in both formats.
TEST(DataWriterTest, ValuesGivenOneByOneAsTheirDataValues) {
  std::vector<std::string> names = {"plain",
                                    "",
                                    "Smith, Jr",
                                    "6\" tall",
                                    "back\\slash",
                                    "Ren\x82 M\x81ller",
                                    std::string("nul\0cr\rlf\ndel\x7F", 14),
                                    "\xDB\xB3\xE1,\"\\"};
  std::string every_byte;
  // The counter is an int because a char of eight bits could not reach 256 to end the loop.
  for (int byte = 0; byte < 256; ++byte) every_byte += static_cast<char>(byte);
  names.push_back(every_byte);
  // The values lie around changes of sign and digit count. INT64_MIN has no positive counterpart
  // in 64 bits, so its digits cannot be had by simply negating it.
  const int64_t numbers[] = {0,     9,          10,        -1,
                             99,    100,        -32768,    32767,
                             12345, 2147483647, INT64_MIN, INT64_MAX};
  std::vector<int32_t> days = {0, 1, 727000, 3652058, 3652059};
  for (int32_t day = 730000; day < 740000; day += 37) days.push_back(day);
  for (DataFormat format : {DataFormat::kCsv, DataFormat::kJson}) {
    DataWriter given(format, {"v"});
    DataWriter expected(format, {"v"});
    std::string given_out, expected_out;
    for (const std::string& name : names) {
      given.BeginRow(&given_out);
      given.Name(name);
      given.EndRow();
      expected.Row({DataValue::Text(NameUtf8(name))}, &expected_out);
    }
    for (int64_t n : numbers) {
      given.BeginRow(&given_out);
      given.Number(n);
      given.EndRow();
      expected.Row({DataValue::Number(n)}, &expected_out);
      given.BeginRow(&given_out);
      given.BeginNumbers();
      given.ListNumber(n);
      // A second number, of the other sign or 0. INT64_MIN / -7 still fits, where a division by -1
      // would overflow.
      given.ListNumber(n / -7);
      given.EndNumbers();
      given.EndRow();
      expected.Row({DataValue::Numbers({n, n / -7})}, &expected_out);
    }
    for (int32_t day : days) {
      given.BeginRow(&given_out);
      given.Date(day);
      given.EndRow();
      expected.Row({DataValue::Text(IsoDate(day))}, &expected_out);
    }
    EXPECT_EQ(given_out, expected_out);
  }
  // The numbers as decimals, whatever their size.
  DataWriter csv(DataFormat::kCsv, {"v"});
  // std::to_string is the outside measure: the comparison above would also pass if both ways of
  // writing made the same wrong digits.
  for (int64_t n : numbers) {
    std::string out;
    csv.Row({DataValue::Number(n)}, &out);
    EXPECT_EQ(out, std::to_string(n) + "\r\n");
  }
}

// Values past the names are dropped, the missing ones empty, when a row is
// given value by value too.
TEST(DataWriterTest, ValuesGivenOneByOnePastTheNames) {
  DataWriter json(DataFormat::kJson, {"a", "b"});
  std::string out;
  // BeginRow names the string that the calls up to EndRow append to, so it must outlive them;
  // EndRow fills the columns still without a value.
  json.BeginRow(&out);
  json.Number(1);
  json.EndRow();
  json.BeginRow(&out);
  json.Flag(true);
  json.Text("x");
  // Both names are used up, so the list and the name behind it must vanish whole, with their
  // brackets, quotes and commas.
  json.BeginNumbers();
  json.ListNumber(5);
  json.EndNumbers();
  json.Name("y");
  json.EndRow();
  EXPECT_EQ(out, "\n  {\"a\": 1, \"b\": null},\n  {\"a\": true, \"b\": \"x\"}");
}

TEST(IsoDateTest, DatesOfTheCalendar) {
  int32_t day = 0;
  ASSERT_TRUE(board::DateToDayNumber("03-15-1992", &day));
  EXPECT_EQ(IsoDate(day), "1992-03-15");
  ASSERT_TRUE(board::DateToDayNumber("12-31-2147", &day));
  EXPECT_EQ(IsoDate(day), "2147-12-31");
  ASSERT_TRUE(board::DateToDayNumber("01-01-2000", &day));
  EXPECT_EQ(IsoDate(day), "2000-01-01");
  // Past four digits (a stored date of any value is listed): the year
  // whole, not cut to four places.
  ASSERT_TRUE(board::DateToDayNumber("12-31-9999", &day));
  EXPECT_EQ(IsoDate(day), "9999-12-31");
  // Day numbers run on without a gap, so the next day tests the step to a year of five digits.
  EXPECT_EQ(IsoDate(day + 1), "10000-01-01");
}

TEST(NameUtf8Test, LettersAndControlCodes) {
  // e acute, u umlaut, the block glyph, and two control codes.
  EXPECT_EQ(NameUtf8("Ren\x82 M\x81ller"), "Ren\xC3\xA9 M\xC3\xBCller");
  EXPECT_EQ(NameUtf8("\xDB"), "\xE2\x96\x88");
  // Codes 01 and 0D become visible symbols of three bytes each, so a CR inside a name cannot break
  // a line of the output.
  EXPECT_EQ(NameUtf8("A\x01\x0D"), "A\xE2\x98\xBA\xE2\x99\xAA");
  EXPECT_EQ(NameUtf8("plain"), "plain");
}

}  // namespace
}  // namespace maint
