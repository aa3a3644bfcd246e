/*
 * Turns the control file's text into Settings in two passes: the text is first cut into items,
 * then each item is matched against the known keys and its value stored. Keys are compared in
 * capitals, while values are cut from the item as written. Columns count from 1, and a value is
 * looked for from a fixed column behind its key. Items apply in file order, so a later one
 * replaces an earlier one for the same field, and a field whose key is absent keeps what the
 * caller put there.
 */
#include "maint/control_file.h"

#include <cstring>

#include "board/ascii_upper.h"
#include "board/directory.h"
#include "board/file_names.h"
#include "board/number_text.h"

namespace maint {

using board::AsciiUpper;
using board::ClampToInt16;
using board::LeadingNumber;
using board::RoundHalfEven;

namespace {

bool OnlyBlanksFrom(const std::string& text, size_t pos) {
  for (size_t i = pos; i < text.size(); ++i) {
    if (text[i] != ' ') return false;
  }
  return true;
}

// Column p is index p - 1. An item that ends before any value gives an empty string.
std::string ValueFrom(const std::string& item, size_t column) {
  size_t p = SkipBlanks(item, column);
  return p > item.size() ? std::string() : item.substr(p - 1);
}

// The width counts from the first character that is not a blank, so with width 5 "REGUSERSEC
// 1234567" reads 12345. Five digits can pass the range of int16_t, hence the clamp at the end.
int16_t NumberValue(const std::string& item, size_t column, size_t width) {
  std::string text = ValueFrom(item, column).substr(0, width);
  return ClampToInt16(RoundHalfEven(LeadingNumber(text)));
}

std::string WordValue(const std::string& item, size_t column) {
  std::string value = ValueFrom(item, column);
  return value.substr(0, value.find(' '));
}

std::string DirectoryValue(const std::string& item, size_t column) {
  return board::DirectoryPrefix(WordValue(item, column));
}

// The per-level entry named by the character at `column`, or -1.
int LevelAt(const std::string& item, size_t column) {
  // No blanks are skipped here: the digit must stand right behind the key, as in UPGUSERSEC3. The
  // result indexes the per-level arrays unchecked, so the digits accepted must not go beyond
  // kPaidLevels.
  if (column > item.size()) return -1;
  char c = item[column - 1];
  return c >= '1' && c <= '5' ? c - '0' : -1;
}

int SetIndex(char letter) { return letter - 'A'; }

}  // namespace

// A column already past the end comes back unchanged, so callers test for a result greater than
// the item's size.
size_t SkipBlanks(const std::string& item, size_t column) {
  size_t p = column;
  while (p <= item.size() && item[p - 1] == ' ') ++p;
  return p;
}

std::vector<std::string> SplitControlItems(const std::string& raw) {
  // CR ends a line and takes an LF right behind it along; an LF anywhere
  // else ends nothing and is dropped.
  std::string text;
  text.reserve(raw.size());
  for (size_t i = 0; i < raw.size(); ++i) {
    if (raw[i] != '\n') text += raw[i];
  }

  std::vector<std::string> items;
  size_t pos = 0;
  while (pos < text.size() && !OnlyBlanksFrom(text, pos)) {
    while (pos < text.size() && (text[pos] == ' ' || text[pos] == '\t')) {
      ++pos;
    }
    std::string item;
    // Between quotes a comma or a CR is part of the item, and blanks at its ends are kept. Without
    // a closing quote the item runs to the end of the text.
    if (pos < text.size() && text[pos] == '"') {
      size_t close = text.find('"', pos + 1);
      if (close == std::string::npos) close = text.size();
      item = text.substr(pos + 1, close - pos - 1);
      pos = close + 1;
      while (pos < text.size() && text[pos] == ' ') ++pos;
      // The separator behind the closing quote is consumed too; otherwise it would yield an extra
      // empty item.
      if (pos < text.size() && (text[pos] == ',' || text[pos] == '\r')) ++pos;
    } else {
      size_t end = pos;
      while (end < text.size() && text[end] != ',' && text[end] != '\r') ++end;
      item = text.substr(pos, end - pos);
      pos = end < text.size() ? end + 1 : end;
      while (!item.empty() && item.back() == ' ') item.pop_back();
    }
    items.push_back(std::move(item));
  }
  return items;
}

void ApplyControlItem(const std::string& item, Settings* s) {
  // Unquoted items have lost their leading blanks by now, so a blank in front can only come from a
  // quoted one.
  if (item.empty() || item[0] == ';' || item[0] == ' ') return;
  const std::string upper = AsciiUpper(item);
  auto starts = [&upper](const char* key) {
    return upper.compare(0, std::strlen(key), key) == 0;
  };

  if (starts("REGUSERSEC")) {
    s->regUserSec = NumberValue(item, 11, 5);
  } else if (upper.size() >= 8 && starts("REG") &&
             upper.compare(4, 4, "FLAG") == 0 && upper[3] >= 'A' &&
             upper[3] <= 'D') {
    // REGBFLAG has eight characters, so its value is looked for from column 9, and the B gives
    // index 1. At most eight characters are kept.
    s->regFlags[SetIndex(upper[3])] = ValueFrom(item, 9).substr(0, 8);
  } else if (starts("UPGUSERSEC")) {
    int level = LevelAt(item, 11);
    if (level > 0) s->upgUserSec[level] = NumberValue(item, 12, 5);
  } else if (upper.size() >= 8 && starts("UPG") &&
             upper.compare(4, 4, "FLAG") == 0 && upper[3] >= 'A' &&
             upper[3] <= 'D') {
    int level = LevelAt(item, 9);
    if (level > 0) {
      s->upgFlags[level][SetIndex(upper[3])] = ValueFrom(item, 10).substr(0, 8);
    }
  } else if (starts("LOGFILE")) {
    s->logDirectory = DirectoryValue(item, 8);
  } else if (starts("QBBSBBSDIR")) {
    s->bbsDirectory = DirectoryValue(item, 11);
  } else if (starts("SYSOPNAME")) {
    // A word ends at its first blank, so a name of several words is written with underscores,
    // which become blanks here.
    std::string name = WordValue(item, 10);
    for (char& c : name) {
      if (c == '_') c = ' ';
    }
    s->sysopName = name;
  } else if (starts("WARNDAYS")) {
    s->warnDays = NumberValue(item, 9, 3);
  } else if (starts("RENEWFLAG")) {
    s->renewFlag = WordValue(item, 10);
  } else if (starts("MAXLEVL")) {
    s->maxLevel = NumberValue(item, 8, 3);
  } else if (starts("NETCREDT")) {
    int level = LevelAt(item, 9);
    if (level > 0) s->netCredit[level] = NumberValue(item, 10, 3);
  } else if (starts("EXTDATEDIR")) {
    s->extDateFile = DirectoryValue(item, 11) + board::kDateFileName;
  }
}

platform::Status ReadControlFile(platform::Env* env, Settings* settings) {
  std::string text;
  // A failed read returns before any setting is touched.
  RETURN_IF_ERROR(env->ReadWholeFile(kControlFileName, &text));
  for (const std::string& item : SplitControlItems(text)) {
    ApplyControlItem(item, settings);
  }
  return platform::Status::OK();
}

}  // namespace maint
