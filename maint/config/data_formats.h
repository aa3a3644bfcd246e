// SPDX-License-Identifier: MIT
// Rows for scripts: CSV as RFC 4180 writes it and JSON, both UTF-8. The
// board's own texts are CP437; a row holds them converted.
#ifndef MAINT_CONFIG_DATA_FORMATS_H_
#define MAINT_CONFIG_DATA_FORMATS_H_

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace maint {

enum class DataFormat { kCsv, kJson };

// "csv" or "json", in any case; false for anything else.
bool ParseDataFormat(const std::string& word, DataFormat* format);

// Where the values of one row go: one call per value, in the order of the
// row's names.
class DataFields {
 public:
  // UTF-8 text.
  virtual void Text(std::string_view utf8) = 0;
  // A caller's CP437 text (a name), as NameUtf8 gives it.
  virtual void Name(std::string_view cp437) = 0;
  virtual void Number(int64_t value) = 0;
  // A DayNumber's date, as the text IsoDate gives.
  virtual void Date(int32_t day_number) = 0;
  // A yes or no.
  virtual void Flag(bool value) = 0;
  // Nothing to say: an empty field, JSON's null.
  virtual void None() = 0;
  // A list of numbers: BeginNumbers, ListNumber for each, EndNumbers.
  virtual void BeginNumbers() = 0;
  virtual void ListNumber(int64_t value) = 0;
  virtual void EndNumbers() = 0;

 protected:
  ~DataFields() = default;
};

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
  // The value as the one call (or list of calls) of `fields` it is.
  void WriteTo(DataFields* fields) const;

 private:
  enum class Kind { kText, kNumber, kFlag, kNumbers, kNone };
  Kind kind_ = Kind::kNone;
  std::string text_;
  int64_t number_ = 0;            // kNumber; kFlag: 1 or 0
  std::vector<int64_t> numbers_;  // kNumbers
};

// The values of a row gathered as DataValues, for a page that lays them
// out itself.
class DataValueRow final : public DataFields {
 public:
  std::vector<DataValue> values;

  void Text(std::string_view utf8) override;
  void Name(std::string_view cp437) override;
  void Number(int64_t value) override;
  void Date(int32_t day_number) override;
  void Flag(bool value) override;
  void None() override;
  void BeginNumbers() override;
  void ListNumber(int64_t value) override;
  void EndNumbers() override;

 private:
  std::vector<int64_t> numbers_;  // the list being given
};

// Writes rows of named fields: CSV with the names as its header line and
// CR LF after every record, or a JSON array holding one object a line,
// whose keys are the same names.
class DataWriter final : public DataFields {
 public:
  DataWriter(DataFormat format, std::vector<std::string> names);
  // It points into its own row buffer.
  DataWriter(const DataWriter&) = delete;
  DataWriter& operator=(const DataWriter&) = delete;

  // The header line, or the array's opening.
  void Begin(std::string* out) const;
  // One row; `values` holds one value per name.
  void Row(const std::vector<DataValue>& values, std::string* out);
  // The array's closing (nothing for CSV).
  void End(std::string* out) const;

  // One row given value by value, each written as it comes: BeginRow, the
  // DataFields calls, EndRow, which appends the row to `out`. A row that
  // gives fewer values than names gets empty fields, one that gives more
  // loses the rest, as with Row.
  void BeginRow(std::string* out);
  void EndRow();

  void Text(std::string_view utf8) override;
  void Name(std::string_view cp437) override;
  void Number(int64_t value) override;
  void Date(int32_t day_number) override;
  void Flag(bool value) override;
  void None() override;
  void BeginNumbers() override;
  void ListNumber(int64_t value) override;
  void EndNumbers() override;

 private:
  // The room a prefix is copied with: a whole slot at a time.
  static constexpr size_t kPrefixSlot = 32;

  // The separator and key before the next value; false once every name
  // has its value.
  bool Field() {
    if (field_ == field_count_) return false;
    const Prefix& prefix = prefixes_[field_++];
    if (prefix.text.size() > kPrefixSlot) {
      Put(prefix.text);
      return true;
    }
    // The whole slot, with the room for it; only the prefix's bytes count.
    Room(kPrefixSlot);
    std::memcpy(at_, prefix.slot, kPrefixSlot);
    at_ += prefix.text.size();
    return true;
  }
  // Room for `n` more bytes of the row at at_.
  void Room(size_t n) {
    if (static_cast<size_t>(end_ - at_) < n) Grow(n);
  }
  void Grow(size_t n);
  void Put(std::string_view bytes);
  // A text whose bytes are of the classes `classes` (see data_formats.cc),
  // its field's prefix not yet written.
  void PutText(std::string_view utf8, uint8_t classes);
  // The text from `text_begin` of the row to at_ written again from
  // `value_begin`, where its field's value starts, with its quotes or
  // escapes.
  void RewriteEscaped(size_t value_begin, size_t text_begin);

  DataFormat format_;
  std::vector<std::string> names_;
  size_t field_count_ = 0;
  // The classes of byte that make a text need its quotes or escapes in
  // this format.
  uint8_t escaped_classes_ = 0;
  // Before each value: the comma, or the JSON separator, key and ": ";
  // also in a slot of kPrefixSlot bytes where it fits in one.
  struct Prefix {
    std::string text;
    char slot[kPrefixSlot] = {};
  };
  std::vector<Prefix> prefixes_;
  bool first_row_ = true;
  // The row being written, kept with its size from row to row; at_ is
  // where the next byte goes, end_ the end of the room.
  std::string row_;
  char* at_ = nullptr;
  char* end_ = nullptr;
  std::string* out_ = nullptr;
  size_t field_ = 0;       // values given in this row
  bool in_list_ = false;   // a list of numbers that has a field
  size_t list_count_ = 0;  // numbers given in that list
  std::string scratch_;    // a text that needs quotes or escapes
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
