// SPDX-License-Identifier: MIT
// Rows for scripts: CSV as RFC 4180 writes it and JSON, both UTF-8. The
// board's own texts are CP437; a row holds them converted.
#ifndef MAINT_CONFIG_DATA_FORMATS_H_
#define MAINT_CONFIG_DATA_FORMATS_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace maint {

enum class DataFormat { kCsv, kJson };

// "csv" or "json", in any case; false for anything else.
bool ParseDataFormat(const std::string& word, DataFormat* format);

// One value of a row.
class DataValue {
 public:
  // UTF-8 text.
  static DataValue Text(std::string utf8);
  static DataValue Number(int64_t value);
  // A yes or no.
  static DataValue Flag(bool value);
  static DataValue Numbers(std::vector<int64_t> values);
  // Nothing to say: an empty field, JSON's null.
  static DataValue None();

  // The text; the number in decimal; "yes" or "no"; the numbers with a
  // blank between two; nothing. Not yet quoted.
  std::string CsvText() const;
  void AppendCsvText(std::string* out) const;
  // The CSV text as a field of a record: quoted where it must be.
  void AppendCsvField(std::string* out) const;
  // A string, a number, true or false, an array of numbers, null.
  std::string Json() const;
  void AppendJson(std::string* out) const;

 private:
  enum class Kind { kText, kNumber, kFlag, kNumbers, kNone };
  Kind kind_ = Kind::kNone;
  std::string text_;
  int64_t number_ = 0;            // kNumber; kFlag: 1 or 0
  std::vector<int64_t> numbers_;  // kNumbers
};

// Writes rows of named fields: CSV with the names as its header line and
// CR LF after every record, or a JSON array holding one object a line,
// whose keys are the same names.
class DataWriter {
 public:
  DataWriter(DataFormat format, std::vector<std::string> names);

  // The header line, or the array's opening.
  void Begin(std::string* out) const;
  // One row; `values` holds one value per name.
  void Row(const std::vector<DataValue>& values, std::string* out);
  // The array's closing (nothing for CSV).
  void End(std::string* out) const;

 private:
  DataFormat format_;
  std::vector<std::string> names_;
  std::vector<std::string> json_keys_;  // each name quoted, and ": "
  bool first_row_ = true;
};

// A field as RFC 4180 writes it: in double quotes, with each quote doubled,
// when it holds a comma, a quote, a CR or an LF; as it stands otherwise.
std::string CsvField(std::string_view text);
void AppendCsvFieldText(std::string_view text, std::string* out);
// The fields joined by commas and ended by CR LF.
std::string CsvLine(const std::vector<std::string>& fields);

// One record of CSV text: its fields, unquoted, and where it stands in the
// text, its line end included.
struct CsvRecord {
  std::vector<std::string> fields;
  size_t begin = 0;
  size_t end = 0;
};
// Splits CSV text into records. A record ends at CR LF or at an LF alone
// outside quotes; a quote that ends no quoted field is kept as a character.
std::vector<CsvRecord> ParseCsv(std::string_view text);

// A JSON string: in double quotes, with the quote, the backslash and every
// control code escaped.
std::string JsonString(std::string_view utf8);
void AppendJsonString(std::string_view utf8, std::string* out);

// A DayNumber's date as ISO 8601 writes it: yyyy-mm-dd.
std::string IsoDate(int32_t day_number);

// A caller's name as UTF-8: the CP437 letters as their Unicode letters, the
// control codes as the glyphs a DOS screen shows for them, so that a name
// never carries a control code into a script's output.
std::string NameUtf8(const std::string& cp437);

}  // namespace maint

#endif  // MAINT_CONFIG_DATA_FORMATS_H_
