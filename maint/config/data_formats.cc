// SPDX-License-Identifier: MIT
#include "maint/config/data_formats.h"

#include <charconv>
#include <cstdio>
#include <utility>

#include "board/calendar.h"
#include "platform/cp437.h"

namespace maint {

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
  char digits[24];
  const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
  out->append(digits, end);
}

}  // namespace

void DataValue::AppendCsvText(std::string* out) const {
  switch (kind_) {
    case Kind::kText:
      *out += text_;
      return;
    case Kind::kNumber:
      AppendDecimal(number_, out);
      return;
    case Kind::kFlag:
      *out += number_ != 0 ? "yes" : "no";
      return;
    case Kind::kNumbers:
      for (size_t i = 0; i < numbers_.size(); ++i) {
        if (i > 0) *out += ' ';
        AppendDecimal(numbers_[i], out);
      }
      return;
    case Kind::kNone:
      return;
  }
}

std::string DataValue::CsvText() const {
  std::string out;
  AppendCsvText(&out);
  return out;
}

void DataValue::AppendCsvField(std::string* out) const {
  // Only a text may need quotes: numbers, flags and lists never hold a
  // comma, a quote or a line end.
  if (kind_ == Kind::kText) {
    AppendCsvFieldText(text_, out);
  } else {
    AppendCsvText(out);
  }
}

void DataValue::AppendJson(std::string* out) const {
  switch (kind_) {
    case Kind::kText:
      AppendJsonString(text_, out);
      return;
    case Kind::kNumber:
      AppendDecimal(number_, out);
      return;
    case Kind::kFlag:
      *out += number_ != 0 ? "true" : "false";
      return;
    case Kind::kNumbers:
      *out += '[';
      for (size_t i = 0; i < numbers_.size(); ++i) {
        if (i > 0) *out += ", ";
        AppendDecimal(numbers_[i], out);
      }
      *out += ']';
      return;
    case Kind::kNone:
      *out += "null";
      return;
  }
}

std::string DataValue::Json() const {
  std::string out;
  AppendJson(&out);
  return out;
}

DataWriter::DataWriter(DataFormat format, std::vector<std::string> names)
    : format_(format), names_(std::move(names)) {
  // A row's keys are the same in every row: quoted once.
  for (const std::string& name : names_) {
    json_keys_.push_back(JsonString(name) + ": ");
  }
}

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
      value(i).AppendCsvField(out);
    }
    *out += "\r\n";
    return;
  }
  *out += first_row_ ? "\n  {" : ",\n  {";
  first_row_ = false;
  for (size_t i = 0; i < names_.size(); ++i) {
    if (i > 0) *out += ", ";
    *out += json_keys_[i];
    value(i).AppendJson(out);
  }
  *out += "}";
}

void DataWriter::End(std::string* out) const {
  if (format_ == DataFormat::kJson) *out += first_row_ ? "]\n" : "\n]\n";
}

void AppendCsvFieldText(std::string_view text, std::string* out) {
  bool quoted = false;
  for (char c : text) {
    if (c == ',' || c == '"' || c == '\r' || c == '\n') {
      quoted = true;
      break;
    }
  }
  if (!quoted) {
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

std::vector<CsvRecord> ParseCsv(std::string_view text) {
  std::vector<CsvRecord> records;
  size_t at = 0;
  while (at < text.size()) {
    CsvRecord record;
    record.begin = at;
    std::string field;
    bool quoted = false;  // inside a quoted field
    for (;;) {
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
          quoted = false;
        }
      } else if (c == '"' && field.empty()) {
        quoted = true;
      } else if (c == ',') {
        record.fields.push_back(std::move(field));
        field.clear();
      } else if (c == '\n') {
        record.fields.push_back(std::move(field));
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
  size_t plain = 0;
  while (plain < utf8.size()) {
    const unsigned char byte = static_cast<unsigned char>(utf8[plain]);
    if (byte < 0x20 || byte == 0x7F || byte == '"' || byte == '\\') break;
    ++plain;
  }
  out.append(utf8.substr(0, plain));
  for (char c : utf8.substr(plain)) {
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
  const board::DateParts d = board::DayNumberToDateParts(day_number);
  // The common case, a year of four digits, without the cost of a format.
  if (d.year >= 0 && d.year <= 9999 && d.month >= 0 && d.month <= 99 &&
      d.day >= 0 && d.day <= 99) {
    const auto digit = [](int64_t v) { return static_cast<char>('0' + v); };
    return {digit(d.year / 1000),
            digit(d.year / 100 % 10),
            digit(d.year / 10 % 10),
            digit(d.year % 10),
            '-',
            digit(d.month / 10),
            digit(d.month % 10),
            '-',
            digit(d.day / 10),
            digit(d.day % 10)};
  }
  char text[32];
  std::snprintf(text, sizeof text, "%04lld-%02lld-%02lld",
                static_cast<long long>(d.year), static_cast<long long>(d.month),
                static_cast<long long>(d.day));
  return text;
}

std::string NameUtf8(const std::string& cp437) {
  return platform::Cp437ToUtf8Glyphs(cp437);
}

}  // namespace maint
