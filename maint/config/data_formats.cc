// SPDX-License-Identifier: MIT
#include "maint/config/data_formats.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <utility>

#include "board/calendar.h"
#include "platform/cp437.h"

namespace maint {

// Turns rows of typed values into CSV or JSON text, and splits CSV text back into records. A
// DataValue holds one value with its kind and replays it as calls such as Text, Number or Flag;
// DataValueRow gathers the same calls into values, and DataWriter turns them into bytes. Begin
// comes first, then the rows, then End. Within a row, BeginRow, the field calls and EndRow must
// come in that order, since the row is built in a buffer of the writer and reaches the caller's
// string in EndRow. A table of byte classes decides which texts need quotes or escapes, so the
// others are copied whole.
bool ParseDataFormat(const std::string& word, DataFormat* format) {
  std::string lower = word;
  for (char& c : lower) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  if (lower == "csv") {
    *format = DataFormat::kCsv;
    return true;
  }
  if (lower == "json") {
    *format = DataFormat::kJson;
    return true;
  }
  return false;
}

DataValue DataValue::Text(std::string utf8) {
  DataValue v;
  v.kind_ = Kind::kText;
  v.text_ = std::move(utf8);
  return v;
}

DataValue DataValue::Number(int64_t value) {
  DataValue v;
  v.kind_ = Kind::kNumber;
  v.number_ = value;
  return v;
}

DataValue DataValue::Flag(bool value) {
  DataValue v;
  v.kind_ = Kind::kFlag;
  // A flag shares number_ with the numbers, as 1 or 0; CsvText and WriteTo read it back with a
  // test against zero.
  v.number_ = value ? 1 : 0;
  return v;
}

DataValue DataValue::Numbers(std::vector<int64_t> values) {
  DataValue v;
  v.kind_ = Kind::kNumbers;
  v.numbers_ = std::move(values);
  return v;
}

DataValue DataValue::None() { return DataValue(); }

namespace {

void AppendDecimal(int64_t value, std::string* out) {
  // The longest value, -9223372036854775808, takes 20 characters, so to_chars cannot run out of
  // room and its error code is not looked at.
  char digits[24];
  const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
  out->append(digits, end);
}

}  // namespace

// The value as bare text, without CSV quoting: a comma or quote in a text comes back as it is. A
// list of 30, 7 and 1 gives "30 7 1", and None gives an empty string.
std::string DataValue::CsvText() const {
  std::string out;
  switch (kind_) {
    case Kind::kText:
      return text_;
    case Kind::kNumber:
      AppendDecimal(number_, &out);
      break;
    case Kind::kFlag:
      return number_ != 0 ? "yes" : "no";
    case Kind::kNumbers:
      for (size_t i = 0; i < numbers_.size(); ++i) {
        if (i > 0) out += ' ';
        AppendDecimal(numbers_[i], &out);
      }
      break;
    case Kind::kNone:
      break;
  }
  return out;
}

void DataValue::WriteTo(DataFields* fields) const {
  switch (kind_) {
    case Kind::kText:
      fields->Text(text_);
      return;
    case Kind::kNumber:
      fields->Number(number_);
      return;
    case Kind::kFlag:
      fields->Flag(number_ != 0);
      return;
    case Kind::kNumbers:
      fields->BeginNumbers();
      for (int64_t n : numbers_) fields->ListNumber(n);
      fields->EndNumbers();
      return;
    case Kind::kNone:
      fields->None();
      return;
  }
}

void DataValueRow::Text(std::string_view utf8) {
  values.push_back(DataValue::Text(std::string(utf8)));
}
// Converted at once and kept as text, so the value is replayed later through Text and not through
// Name.
void DataValueRow::Name(std::string_view cp437) {
  values.push_back(DataValue::Text(NameUtf8(std::string(cp437))));
}
void DataValueRow::Number(int64_t value) {
  values.push_back(DataValue::Number(value));
}
// Kept as the finished yyyy-mm-dd text; the day number itself cannot be had back from the row.
void DataValueRow::Date(int32_t day_number) {
  values.push_back(DataValue::Text(IsoDate(day_number)));
}
void DataValueRow::Flag(bool value) {
  values.push_back(DataValue::Flag(value));
}
void DataValueRow::None() { values.push_back(DataValue::None()); }
void DataValueRow::BeginNumbers() { numbers_.clear(); }
void DataValueRow::ListNumber(int64_t value) { numbers_.push_back(value); }
void DataValueRow::EndNumbers() {
  values.push_back(DataValue::Numbers(std::move(numbers_)));
  // A vector that was moved from has unspecified contents, so it is emptied before the next list.
  numbers_.clear();
}

namespace {

// What a byte asks of a text that holds it.
enum ByteClass : uint8_t {
  kCsvQuoted = 1,     // a comma, a quote, a CR or an LF: a quoted field
  kJsonEscaped = 2,   // a quote, a backslash or a control code: an escape
  kNotPrintable = 4,  // not 32 to 126: a name's byte the glyphs change
};

// One entry per byte value, its classes joined as bits. A comma has 1, a quote 1 + 2 = 3, an LF 1
// + 2 + 4 = 7. Bytes from 0x80 up have 4 alone, so UTF-8 sequences of several bytes cause neither
// CSV quotes nor JSON escapes.
struct ByteClasses {
  uint8_t of[256];
  constexpr ByteClasses() : of() {
    for (int byte = 0; byte < 256; ++byte) {
      uint8_t c = 0;
      if (byte == ',' || byte == '"' || byte == '\r' || byte == '\n') {
        c |= kCsvQuoted;
      }
      if (byte < 0x20 || byte == 0x7F || byte == '"' || byte == '\\') {
        c |= kJsonEscaped;
      }
      if (byte < 32 || byte >= 127) c |= kNotPrintable;
      of[byte] = c;
    }
  }
};

constexpr ByteClasses kByteClasses;

// The classes of every byte of `text`, together.
uint8_t ClassesOf(std::string_view text) {
  // The result tells that some byte has a class, not which byte or how many; an empty text gives
  // 0.
  uint8_t classes = 0;
  for (char c : text) classes |= kByteClasses.of[static_cast<uint8_t>(c)];
  return classes;
}

// True when a CSV field must be quoted: it holds a comma, a quote or a
// line end.
bool CsvNeedsQuotes(std::string_view text) {
  return (ClassesOf(text) & kCsvQuoted) != 0;
}

// How many of the first bytes a JSON string takes as they are.
size_t JsonPlainLength(std::string_view utf8) {
  size_t plain = 0;
  while (plain < utf8.size() &&
         (kByteClasses.of[static_cast<uint8_t>(utf8[plain])] & kJsonEscaped) ==
             0) {
    ++plain;
  }
  return plain;
}

// "00" to "99", two digits a number.
struct DigitPairs {
  // The pair of n stands at 2 * n, so 42 is at of[84] and of[85]. There is no terminating NUL;
  // readers copy exactly two bytes.
  char of[200];
  constexpr DigitPairs() : of() {
    for (int n = 0; n < 100; ++n) {
      of[2 * n] = static_cast<char>('0' + n / 10);
      of[2 * n + 1] = static_cast<char>('0' + n % 10);
    }
  }
};

constexpr DigitPairs kDigitPairs;

// `n` must be 0 to 99, as nothing here checks it; a larger one would read past the table.
void PutPair(int64_t n, char* out) {
  std::memcpy(out, &kDigitPairs.of[2 * n], 2);
}

// A number in decimal into `out`, which has room for kDecimalRoom bytes;
// past its end. The digits as to_chars writes them, two at a time.
constexpr size_t kDecimalRoom = 24;
char* PutDecimal(int64_t value, char* out) {
  uint64_t n = static_cast<uint64_t>(value);
  if (value < 0) {
    *out++ = '-';
    // Negated as unsigned, which is defined even for the smallest int64_t, whose magnitude does
    // not fit in the signed type.
    n = 0 - n;
  }
  if (n < 10) {
    *out = static_cast<char>('0' + n);
    return out + 1;
  }
  // Written backwards from the end of a buffer, then copied whole.
  char digits[40];
  // The digits end at digits + 20 and grow towards the front. 12345 puts down "45", then "23", and
  // the single "1" last, which leaves `at` at digits + 15 and a length of 5. A magnitude has at
  // most 19 digits, so the front is not reached.
  char* at = digits + 20;
  while (n >= 100) {
    at -= 2;
    std::memcpy(at, &kDigitPairs.of[2 * (n % 100)], 2);
    n /= 100;
  }
  if (n >= 10) {
    at -= 2;
    std::memcpy(at, &kDigitPairs.of[2 * n], 2);
  } else {
    *--at = static_cast<char>('0' + n);
  }
  // A fixed 20 bytes, cheaper than a copy of varying length. The buffer is 40 bytes long so that
  // this read stays inside it, and `out` needs room for 21 bytes with the sign, however short the
  // number. Bytes past the returned end mean nothing and are overwritten by what follows.
  std::memcpy(out, at, 20);
  return out + (digits + 20 - at);
}

// A date as yyyy-mm-dd into `out`, which has room for 32 bytes; its length.
size_t PutIsoDate(int32_t day_number, char* out) {
  const board::DateParts d = board::DayNumberToDateParts(day_number);
  // The common case, a year of four digits, without the cost of a format.
  if (d.year >= 0 && d.year <= 9999 && d.month >= 0 && d.month <= 99 &&
      d.day >= 0 && d.day <= 99) {
    // The range test above keeps each half of the year, the month and the day within the 0 to 99
    // that PutPair needs; 2024 is written as 20 and 24.
    PutPair(d.year / 100, out);
    PutPair(d.year % 100, out + 2);
    out[4] = '-';
    PutPair(d.month, out + 5);
    out[7] = '-';
    PutPair(d.day, out + 8);
    return 10;
  }
  const int n = std::snprintf(
      out, 32, "%04lld-%02lld-%02lld", static_cast<long long>(d.year),
      static_cast<long long>(d.month), static_cast<long long>(d.day));
  // snprintf returns the length the whole text would have had, so it is held to the 31 characters
  // that fit before the NUL; a failure counts as an empty text.
  return n < 0 ? 0 : std::min<size_t>(static_cast<size_t>(n), 31);
}

// Each CP437 byte's UTF-8 as NameUtf8 gives it, taken once from the
// conversion itself, which turns a text byte by byte.
struct NameGlyphs {
  struct Glyph {
    uint8_t length;
    char bytes[4];
  };
  Glyph glyphs[256];
  bool usable = true;  // every glyph fits in four bytes

  NameGlyphs() {
    for (int byte = 0; byte < 256; ++byte) {
      const std::string utf8 =
          platform::Cp437ToUtf8Glyphs(std::string(1, static_cast<char>(byte)));
      Glyph& glyph = glyphs[byte];
      // Zeroed first, since Name copies all four bytes of a glyph whatever its length.
      glyph = Glyph{};
      // One glyph too long for its slot rules out the whole table, and Name then converts each
      // such text through NameUtf8.
      if (utf8.size() > sizeof glyph.bytes) {
        usable = false;
        continue;
      }
      glyph.length = static_cast<uint8_t>(utf8.size());
      std::memcpy(glyph.bytes, utf8.data(), utf8.size());
    }
  }
};

const NameGlyphs& Glyphs() {
  // Built on the first call, so a run whose names are all printable ASCII does not pay for the 256
  // conversions.
  static const NameGlyphs glyphs;
  return glyphs;
}

// The words of a flag and of nothing, each copied as eight bytes.
constexpr char kWords[][8] = {"no", "yes", "false", "true", "null"};
// How many of the eight bytes count, in the order of kWords; the NULs behind them are copied too
// but lie past at_, where the next write covers them.
constexpr uint8_t kWordLengths[] = {2, 3, 5, 4, 4};
constexpr size_t kNullWord = 4;

}  // namespace

DataWriter::DataWriter(DataFormat format, std::vector<std::string> names)
    : format_(format),
      names_(std::move(names)),
      field_count_(names_.size()),
      escaped_classes_(format == DataFormat::kCsv ? kCsvQuoted : kJsonEscaped) {
  // A row's separators and keys are the same in every row: made once.
  for (size_t i = 0; i < names_.size(); ++i) {
    Prefix prefix;
    if (format_ == DataFormat::kCsv) {
      prefix.text = i > 0 ? "," : "";
    } else {
      // The key is escaped here once, with its separator: a second column named days gets `,
      // "days": `.
      prefix.text = (i > 0 ? ", " : "") + JsonString(names_[i]) + ": ";
    }
    // A prefix that fits is held in the fixed slot as well; a longer one is in `text` alone.
    if (prefix.text.size() <= kPrefixSlot) {
      std::memcpy(prefix.slot, prefix.text.data(), prefix.text.size());
    }
    prefixes_.push_back(std::move(prefix));
  }
  row_.resize(1024);
  // at_ and end_ point into row_, so whatever resizes row_ must set both again, as Grow does.
  at_ = end_ = row_.data();
}

// CSV gets its line of column names. JSON gets a bare bracket without a line end, because each row
// brings its own line break in front.
void DataWriter::Begin(std::string* out) const {
  if (format_ == DataFormat::kCsv) {
    *out += CsvLine(names_);
  } else {
    *out += "[";
  }
}

void DataWriter::Row(const std::vector<DataValue>& values, std::string* out) {
  BeginRow(out);
  // One value per name in either format: a row that holds fewer gets
  // empty fields, one that holds more loses the rest, alike in both.
  for (size_t i = 0; i < values.size() && i < names_.size(); ++i) {
    values[i].WriteTo(this);
  }
  EndRow();
}

void DataWriter::End(std::string* out) const {
  // With no rows the brackets close on one line as "[]"; otherwise the closing bracket goes on a
  // line of its own.
  if (format_ == DataFormat::kJson) *out += first_row_ ? "]\n" : "\n]\n";
}

// Makes room for `n` more bytes after those in use, at least doubling so that a long row is not
// moved again and again. With 1000 of 1024 bytes used and `n` 5000, the new size is 6000.
void DataWriter::Grow(size_t n) {
  // Taken before the resize, which may move the buffer and leave at_ pointing into the old one.
  const size_t used = static_cast<size_t>(at_ - row_.data());
  row_.resize(std::max(2 * row_.size(), used + n));
  at_ = row_.data() + used;
  end_ = row_.data() + row_.size();
}

// `bytes` must not lie in row_ itself, which may move when it grows; RewriteEscaped copies its
// text out first for this reason.
void DataWriter::Put(std::string_view bytes) {
  Room(bytes.size());
  std::memcpy(at_, bytes.data(), bytes.size());
  at_ += bytes.size();
}

void DataWriter::BeginRow(std::string* out) {
  // The pointer is held until EndRow, so the string must live that long.
  out_ = out;
  at_ = row_.data();
  end_ = row_.data() + row_.size();
  field_ = 0;
  in_list_ = false;
  if (format_ == DataFormat::kJson) {
    // Copied as eight bytes, of which the opening's count.
    static constexpr char kOpenings[2][8] = {",\n  {", "\n  {"};
    Room(8);
    std::memcpy(at_, kOpenings[first_row_], 8);
    // The first row's opening has four characters, the later ones five with the comma.
    at_ += first_row_ ? 4 : 5;
  }
  first_row_ = false;
}

// Fields not given are filled in as None: null in JSON, empty in CSV.
void DataWriter::EndRow() {
  while (field_ < field_count_) None();
  Room(2);
  // A JSON row ends without a line break, as the next row's opening or End supplies it.
  if (format_ == DataFormat::kCsv) {
    *at_++ = '\r';
    *at_++ = '\n';
  } else {
    *at_++ = '}';
  }
  out_->append(row_.data(), static_cast<size_t>(at_ - row_.data()));
  out_ = nullptr;
}

// `classes` must be those of `utf8` itself; they are passed in so that Name, which has them
// already, does not scan the text twice.
void DataWriter::PutText(std::string_view utf8, uint8_t classes) {
  if (!Field()) return;
  if ((classes & escaped_classes_) != 0) {
    scratch_.clear();
    if (format_ == DataFormat::kCsv) {
      AppendCsvFieldText(utf8, &scratch_);
    } else {
      AppendJsonString(utf8, &scratch_);
    }
    Put(scratch_);
    return;
  }
  // The two extra bytes are for the JSON quotes.
  Room(utf8.size() + 2);
  const bool json = format_ == DataFormat::kJson;
  if (json) *at_++ = '"';
  std::memcpy(at_, utf8.data(), utf8.size());
  at_ += utf8.size();
  if (json) *at_++ = '"';
}

void DataWriter::Text(std::string_view utf8) { PutText(utf8, ClassesOf(utf8)); }

// Replaces what was written from `value_begin` on with its quoted or escaped form. Both positions
// are offsets into row_. In JSON `value_begin` is the opening quote already written, one before
// the text, since AppendJsonString writes its own.
void DataWriter::RewriteEscaped(size_t value_begin, size_t text_begin) {
  scratch_.assign(row_.data() + text_begin, at_);
  at_ = row_.data() + value_begin;
  std::string escaped;
  if (format_ == DataFormat::kCsv) {
    AppendCsvFieldText(scratch_, &escaped);
  } else {
    AppendJsonString(scratch_, &escaped);
  }
  Put(escaped);
}

void DataWriter::Name(std::string_view cp437) {
  const uint8_t classes = ClassesOf(cp437);
  // Printable ASCII is the same in UTF-8.
  if ((classes & kNotPrintable) == 0) {
    PutText(cp437, classes);
    return;
  }
  const NameGlyphs& table = Glyphs();
  if (!table.usable) {
    Text(NameUtf8(std::string(cp437)));
    return;
  }
  // Called after the two ways out above, because PutText calls Field itself and each value may
  // take its field just once.
  if (!Field()) return;
  // Each byte's glyph straight into the row, then the quotes or escapes
  // of what it made, where it needs any.
  Room(4 * cp437.size() + 2);
  const bool json = format_ == DataFormat::kJson;
  if (json) *at_++ = '"';
  const size_t begin = static_cast<size_t>(at_ - row_.data());
  for (char c : cp437) {
    const NameGlyphs::Glyph& glyph = table.glyphs[static_cast<uint8_t>(c)];
    // Four bytes are copied each time but at_ moves by the glyph's length, so the next glyph
    // covers the surplus. Four bytes of room per character hold even the last copy.
    std::memcpy(at_, glyph.bytes, sizeof glyph.bytes);
    at_ += glyph.length;
  }
  const std::string_view utf8(row_.data() + begin,
                              static_cast<size_t>(at_ - row_.data()) - begin);
  // Tested on the UTF-8 made and not on the CP437 bytes, since the conversion decides whether a
  // control code is still one.
  if ((ClassesOf(utf8) & escaped_classes_) != 0) {
    RewriteEscaped(json ? begin - 1 : begin, begin);
    return;
  }
  if (json) *at_++ = '"';
}

void DataWriter::Number(int64_t value) {
  if (!Field()) return;
  Room(kDecimalRoom);
  at_ = PutDecimal(value, at_);
}

void DataWriter::Date(int32_t day_number) {
  if (!Field()) return;
  // 32 bytes for PutIsoDate, which may use them all for an unusual year, and two for the quotes.
  Room(34);
  // A date holds no comma, quote or control code: never quoted in CSV.
  const bool json = format_ == DataFormat::kJson;
  if (json) *at_++ = '"';
  at_ += PutIsoDate(day_number, at_);
  if (json) *at_++ = '"';
}

void DataWriter::Flag(bool value) {
  if (!Field()) return;
  // Picks from kWords: "no" and "yes" at 0 and 1 for CSV, "false" and "true" at 2 and 3 for JSON.
  const size_t word = (format_ == DataFormat::kJson ? 2 : 0) + (value ? 1 : 0);
  Room(sizeof kWords[word]);
  std::memcpy(at_, kWords[word], sizeof kWords[word]);
  at_ += kWordLengths[word];
}

void DataWriter::None() {
  if (!Field()) return;
  // CSV has no word for nothing, so there a None reads the same as an empty text.
  if (format_ == DataFormat::kJson) {
    Room(sizeof kWords[kNullWord]);
    std::memcpy(at_, kWords[kNullWord], sizeof kWords[kNullWord]);
    at_ += kWordLengths[kNullWord];
  }
}

void DataWriter::BeginNumbers() {
  // When Field refuses the value, in_list_ stays false and the ListNumber and EndNumbers calls
  // that follow write nothing.
  in_list_ = Field();
  list_count_ = 0;
  if (in_list_ && format_ == DataFormat::kJson) {
    Room(1);
    *at_++ = '[';
  }
}

void DataWriter::ListNumber(int64_t value) {
  if (!in_list_) return;
  Room(kDecimalRoom + 2);
  // 30, 7 and 1 become "[30, 7, 1]" in JSON and "30 7 1" in CSV, where the lack of a comma keeps
  // the list one field without quotes.
  if (list_count_++ > 0) {
    if (format_ == DataFormat::kJson) *at_++ = ',';
    *at_++ = ' ';
  }
  at_ = PutDecimal(value, at_);
}

void DataWriter::EndNumbers() {
  if (in_list_ && format_ == DataFormat::kJson) {
    Room(1);
    *at_++ = ']';
  }
  in_list_ = false;
}

// Quotes inside a quoted field are doubled: `say "hi"` becomes `"say ""hi"""`.
void AppendCsvFieldText(std::string_view text, std::string* out) {
  if (!CsvNeedsQuotes(text)) {
    *out += text;
    return;
  }
  *out += '"';
  for (char c : text) {
    if (c == '"') *out += '"';
    *out += c;
  }
  *out += '"';
}

std::string CsvField(std::string_view text) {
  std::string out;
  AppendCsvFieldText(text, &out);
  return out;
}

std::string CsvLine(const std::vector<std::string>& fields) {
  std::string out;
  for (size_t i = 0; i < fields.size(); ++i) {
    if (i > 0) out += ',';
    out += CsvField(fields[i]);
  }
  return out + "\r\n";
}

// Each record carries its fields and the byte range it came from, line end included: "a,b\r\nc"
// gives the ranges 0 to 5 and 5 to 6. A line end at the end of the text starts no further record,
// and a blank line is a record with one empty field.
std::vector<CsvRecord> ParseCsv(std::string_view text) {
  std::vector<CsvRecord> records;
  size_t at = 0;
  while (at < text.size()) {
    CsvRecord record;
    record.begin = at;
    std::string field;
    bool quoted = false;  // inside a quoted field
    for (;;) {
      // The end of the text completes the record even inside an open quote, and "a," still gets
      // its empty second field.
      if (at == text.size()) {
        record.fields.push_back(std::move(field));
        break;
      }
      const char c = text[at++];
      if (quoted) {
        if (c != '"') {
          field += c;
        } else if (at < text.size() && text[at] == '"') {
          field += '"';
          ++at;
        } else {
          // Characters between the closing quote and the next comma are added to the field, so
          // `"a"b` reads as ab.
          quoted = false;
        }
      } else if (c == '"' && field.empty()) {
        // A quote opens a quoted part only while the field is empty; in `a"b` it is an ordinary
        // character.
        quoted = true;
      } else if (c == ',') {
        record.fields.push_back(std::move(field));
        field.clear();
      } else if (c == '\n') {
        record.fields.push_back(std::move(field));
        // A lone LF ends a record as CR LF does, while a CR without an LF is kept as part of the
        // field.
        break;
      } else if (c == '\r' && at < text.size() && text[at] == '\n') {
        ++at;
        record.fields.push_back(std::move(field));
        break;
      } else {
        field += c;
      }
    }
    record.end = at;
    records.push_back(std::move(record));
  }
  return records;
}

std::string JsonString(std::string_view utf8) {
  std::string out;
  AppendJsonString(utf8, &out);
  return out;
}

void AppendJsonString(std::string_view utf8, std::string* out_string) {
  std::string& out = *out_string;
  out += '"';
  // Most texts need no escape: taken whole.
  const size_t plain = JsonPlainLength(utf8);
  out.append(utf8.substr(0, plain));
  for (char c : utf8.substr(plain)) {
    // char may be signed, and a UTF-8 byte such as 0xC3 would then be negative and pass for a
    // control code in the test below.
    const unsigned char byte = static_cast<unsigned char>(c);
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        if (byte < 0x20 || byte == 0x7F) {
          char escaped[8];
          std::snprintf(escaped, sizeof escaped, "\\u%04x", byte);
          out += escaped;
        } else {
          out += c;
        }
    }
  }
  out += '"';
}

std::string IsoDate(int32_t day_number) {
  // The size PutIsoDate asks for. The string is made from the returned length, as the usual ten
  // characters are not followed by a NUL.
  char text[32];
  return std::string(text, PutIsoDate(day_number, text));
}

std::string NameUtf8(const std::string& cp437) {
  return platform::Cp437ToUtf8Glyphs(cp437);
}

}  // namespace maint
