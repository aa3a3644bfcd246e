// SPDX-License-Identifier: MIT
#include "maint/data_formats.h"

#include <cstdio>
#include <utility>

#include "board/calendar.h"
#include "platform/cp437.h"

namespace maint {

bool ParseDataFormat(const std::string& word, DataFormat* format) {
  // Only A to Z are folded, so the result does not depend on the locale. On failure *format is
  // left as it was.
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
  // A single number is kept as a list of one; CsvText and Json read numbers_[0] for this kind and
  // for a flag without checking the size.
  v.numbers_ = {value};
  return v;
}

DataValue DataValue::Flag(bool value) {
  DataValue v;
  v.kind_ = Kind::kFlag;
  v.numbers_ = {value ? 1 : 0};
  return v;
}

DataValue DataValue::Numbers(std::vector<int64_t> values) {
  DataValue v;
  v.kind_ = Kind::kNumbers;
  v.numbers_ = std::move(values);
  return v;
}

DataValue DataValue::None() { return DataValue(); }

// An empty text, an empty list and no value all come out as an empty field here; Json keeps them
// apart as "", [] and null.
std::string DataValue::CsvText() const {
  switch (kind_) {
    case Kind::kText:
      return text_;
    case Kind::kNumber:
      return std::to_string(numbers_[0]);
    case Kind::kFlag:
      return numbers_[0] != 0 ? "yes" : "no";
    case Kind::kNumbers: {
      std::string out;
      for (size_t i = 0; i < numbers_.size(); ++i) {
        if (i > 0) out += ' ';
        out += std::to_string(numbers_[i]);
      }
      return out;
    }
    case Kind::kNone:
      break;
  }
  return "";
}

std::string DataValue::Json() const {
  switch (kind_) {
    case Kind::kText:
      return JsonString(text_);
    case Kind::kNumber:
      return std::to_string(numbers_[0]);
    case Kind::kFlag:
      return numbers_[0] != 0 ? "true" : "false";
    case Kind::kNumbers: {
      std::string out = "[";
      for (size_t i = 0; i < numbers_.size(); ++i) {
        if (i > 0) out += ", ";
        out += std::to_string(numbers_[i]);
      }
      return out + "]";
    }
    case Kind::kNone:
      break;
  }
  return "null";
}

DataWriter::DataWriter(DataFormat format, std::vector<std::string> names)
    : format_(format), names_(std::move(names)) {}

void DataWriter::Begin(std::string* out) const {
  if (format_ == DataFormat::kCsv) {
    *out += CsvLine(names_);
  } else {
    *out += "[";
  }
}

void DataWriter::Row(const std::vector<DataValue>& values, std::string* out) {
  // One value per name in either format: a row that holds fewer gets
  // empty fields, one that holds more loses the rest, alike in both.
  static const DataValue kNone = DataValue::None();
  auto value = [&values](size_t i) -> const DataValue& {
    return i < values.size() ? values[i] : kNone;
  };
  if (format_ == DataFormat::kCsv) {
    for (size_t i = 0; i < names_.size(); ++i) {
      if (i > 0) *out += ',';
      *out += CsvField(value(i).CsvText());
    }
    *out += "\r\n";
    return;
  }
  *out += first_row_ ? "\n  {" : ",\n  {";
  // The separator goes in front of a row, not behind it, so the last object has no comma after it.
  // Nothing sets this back to true, so one writer makes one array.
  first_row_ = false;
  for (size_t i = 0; i < names_.size(); ++i) {
    if (i > 0) *out += ", ";
    *out += JsonString(names_[i]);
    *out += ": ";
    *out += value(i).Json();
  }
  *out += "}";
}

void DataWriter::End(std::string* out) const {
  // Without rows the array closes on its opening line, as []; otherwise the bracket gets a line of
  // its own.
  if (format_ == DataFormat::kJson) *out += first_row_ ? "]\n" : "\n]\n";
}

std::string CsvField(std::string_view text) {
  if (text.find_first_of(",\"\r\n") == std::string_view::npos) {
    return std::string(text);
  }
  // For example, a "b" becomes "a ""b""": the inner quotes are doubled and one pair goes around
  // the whole.
  std::string out = "\"";
  for (char c : text) {
    if (c == '"') out += '"';
    out += c;
  }
  return out + "\"";
}

std::string CsvLine(const std::vector<std::string>& fields) {
  std::string out;
  for (size_t i = 0; i < fields.size(); ++i) {
    if (i > 0) out += ',';
    out += CsvField(fields[i]);
  }
  return out + "\r\n";
}

// One pass over the text, with `at` moving only forward. Records touch: each begins where the one
// before ended. The text a,"b""c" with CR LF gives the fields a and b"c, begin 0 and end 10. Empty
// text gives no records, and a final line end starts no further one, but an empty line is a record
// with one empty field.
std::vector<CsvRecord> ParseCsv(std::string_view text) {
  std::vector<CsvRecord> records;
  size_t at = 0;
  while (at < text.size()) {
    CsvRecord record;
    record.begin = at;
    std::string field;
    bool quoted = false;  // inside a quoted field
    for (;;) {
      // The end of the text closes the last record even without a line end, or inside quotes that
      // were never closed.
      if (at == text.size()) {
        record.fields.push_back(std::move(field));
        break;
      }
      const char c = text[at++];
      if (quoted) {
        if (c != '"') {
          // Commas and line ends inside quotes are data, so a record can span several lines.
          field += c;
        } else if (at < text.size() && text[at] == '"') {
          field += '"';
          ++at;
        } else {
          // Whatever follows the closing quote up to the next separator is added to the same
          // field: "a"b reads as ab.
          quoted = false;
        }
      } else if (c == '"' && field.empty()) {
        quoted = true;
      } else if (c == ',') {
        record.fields.push_back(std::move(field));
        // The moved-from string has no specified content, and the test for an opening quote relies
        // on an empty field.
        field.clear();
      } else if (c == '\n') {
        record.fields.push_back(std::move(field));
        break;
      } else if (c == '\r' && at < text.size() && text[at] == '\n') {
        ++at;
        record.fields.push_back(std::move(field));
        break;
      } else {
        // A CR without an LF behind it also lands here and stays in the field.
        field += c;
      }
    }
    record.end = at;
    records.push_back(std::move(record));
  }
  return records;
}

std::string JsonString(std::string_view utf8) {
  std::string out = "\"";
  for (char c : utf8) {
    // Where char is signed, bytes from 0x80 up are negative and would pass the test for control
    // codes below. As unsigned they reach the output unchanged, which keeps UTF-8 sequences whole.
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
  return out + "\"";
}

std::string IsoDate(int32_t day_number) {
  const board::DateParts d = board::DayNumberToDateParts(day_number);
  char text[32];
  // The casts make the arguments match %lld whatever integer types the date parts have. Zero
  // padding keeps the usual width of ten, so four-digit years sort as text in date order.
  std::snprintf(text, sizeof text, "%04lld-%02lld-%02lld",
                static_cast<long long>(d.year), static_cast<long long>(d.month),
                static_cast<long long>(d.day));
  return text;
}

std::string NameUtf8(const std::string& cp437) {
  return platform::Cp437ToUtf8Glyphs(cp437);
}

}  // namespace maint
