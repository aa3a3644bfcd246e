// SPDX-License-Identifier: MIT
#include "maint/config/control_file.h"

#include <cstring>
#include <functional>
#include <optional>
#include <type_traits>
#include <vector>

#include "board/ascii_upper.h"
#include "board/directory.h"
#include "board/file_names.h"
#include "board/message_base_format.h"
#include "board/message_records.h"
#include "board/number_text.h"
#include "maint/config/byte_reader.h"

namespace maint {

using board::kControlFileName;

using board::AsciiUpper;
using board::ClampToInt16;
using board::LeadingNumber;
using board::RoundHalfEven;

namespace {

// The message header's sender field.
constexpr size_t kSysopNamePlaces = board::MessageHeader::kNamePlaces;

std::string ValueFrom(const std::string& item, size_t column) {
  size_t p = SkipBlanks(item, column);
  return p > item.size() ? std::string() : item.substr(p - 1);
}

std::string Quoted(const std::string& text) { return "\"" + text + "\""; }

void Note(ControlItemOutcome* outcome, std::string note) {
  if (outcome) outcome->notes.push_back(std::move(note));
}

// True for an optional sign and digits only, whose value is `value`.
bool IsPlainNumber(const std::string& text, int64_t value) {
  size_t i = text.empty() || (text[0] != '+' && text[0] != '-') ? 0 : 1;
  if (i == text.size()) return false;
  for (size_t j = i; j < text.size(); ++j) {
    if (text[j] < '0' || text[j] > '9') return false;
  }
  return text.size() - i <= 18 && RoundHalfEven(LeadingNumber(text)) == value;
}

// Why a number reads as it does; empty when there is nothing to say.
std::string NumberReason(const std::string& written, const std::string& read,
                         size_t width, double value, int64_t rounded,
                         int16_t clamped) {
  if (written.size() > width && LeadingNumber(written) != value) {
    return "only " + std::to_string(width) + " characters are read";
  }
  bool any_digit = false;
  for (char c : read) any_digit = any_digit || (c >= '0' && c <= '9');
  if (!any_digit) return "not a number";
  if (static_cast<double>(rounded) != value) return "the fraction is rounded";
  if (rounded != clamped) return "beyond -32768 to 32767";
  return "";
}

int16_t NumberValue(const std::string& item, size_t column, size_t width,
                    ControlItemOutcome* outcome) {
  const std::string rest = ValueFrom(item, column);
  const std::string text = rest.substr(0, width);
  const double value = LeadingNumber(text);
  const int64_t rounded = RoundHalfEven(value);
  const int16_t clamped = ClampToInt16(rounded);
  if (outcome) {
    outcome->value = std::to_string(clamped);
    const size_t blank = rest.find(' ');
    const std::string written = rest.substr(0, blank);
    if (written.empty()) {
      Note(outcome, "no value: reads as 0");
    } else if (!IsPlainNumber(written, clamped)) {
      std::string reason =
          NumberReason(written, text, width, value, rounded, clamped);
      Note(outcome, Quoted(written) + " reads as " + std::to_string(clamped) +
                        (reason.empty() ? "" : " (" + reason + ")"));
    } else if (blank != std::string::npos &&
               rest.find_first_not_of(' ', blank) != std::string::npos) {
      // "GRACEDAYS 7 days": the words after the number are not read.
      Note(outcome, "only the number is read: " + Quoted(rest) + " reads as " +
                        std::to_string(clamped));
    }
  }
  return clamped;
}

// The word of a value, noting text behind it that is not read.
std::string WordValue(const std::string& item, size_t column,
                      ControlItemOutcome* outcome) {
  std::string value = ValueFrom(item, column);
  const size_t blank = value.find(' ');
  std::string word = value.substr(0, blank);
  if (outcome && blank != std::string::npos) {
    const size_t more = value.find_first_not_of(' ', blank);
    if (more != std::string::npos) {
      Note(outcome, "only the first word is read: " + Quoted(value) +
                        " reads as " + Quoted(word));
    }
  }
  return word;
}

std::string DirectoryValue(const std::string& item, size_t column,
                           ControlItemOutcome* outcome) {
  std::string word = WordValue(item, column, outcome);
  if (word.empty()) {
    Note(outcome, "no value: reads as \\, the root of the current drive");
  }
  word = board::DirectoryPrefix(word);
  if (outcome) outcome->value = word;
  return word;
}

std::string FlagTemplateValue(const std::string& item, size_t column,
                              ControlItemOutcome* outcome) {
  const std::string rest = ValueFrom(item, column);
  std::string value = rest.substr(0, 8);
  if (!outcome) return value;
  outcome->value = value;
  if (rest.size() > 8) {
    Note(outcome,
         Quoted(rest) + " is cut to its first 8 characters: " + Quoted(value));
  }
  if (value.empty()) {
    Note(outcome, "no value: changes no flag");
  } else if (value.find_first_of("X-") == std::string::npos) {
    Note(outcome, Quoted(value) +
                      " changes no flag: only a capital X sets a flag and "
                      "- clears it");
  }
  if (!value.empty() && value.find('x') != std::string::npos) {
    Note(outcome,
         "a small x leaves its flag as it is; only a capital X sets it");
  }
  return value;
}

// The per-level entry named by the character at `column`, or -1.
int LevelAt(const std::string& item, size_t column) {
  if (column > item.size()) return -1;
  char c = item[column - 1];
  return c >= '1' && c < '1' + board::kPaidLevels ? c - '0' : -1;
}

int SetIndex(char letter) { return letter - 'A'; }

// The outcome of a key that was found: `key` names the setting.
void Found(ControlItemOutcome* outcome, const std::string& key) {
  if (!outcome) return;
  outcome->kind = ControlItemOutcome::Kind::kSet;
  outcome->key = key;
}

// The level digit of a per-level key; -1, noted, when there is none.
int KeyLevel(const std::string& item, size_t column, const std::string& key,
             ControlItemOutcome* outcome) {
  const int level = LevelAt(item, column);
  if (outcome) {
    if (level > 0) {
      Found(outcome, key + std::to_string(level));
    } else {
      outcome->kind = ControlItemOutcome::Kind::kNoLevel;
      outcome->key = key;
      outcome->notes.push_back("no level digit 1 to " +
                               std::to_string(board::kPaidLevels) +
                               " right after " + key + ": sets nothing");
    }
  }
  return level;
}

// Notes a flag value that names no flag; `without` tells what that does.
void NoteFlag(const std::string& flag, const std::string& without,
              ControlItemOutcome* outcome) {
  if (!outcome) return;
  outcome->value = flag;
  const bool names_flag = !flag.empty() && flag[0] >= 'A' && flag[0] <= 'D' &&
                          flag.back() >= '1' && flag.back() <= '8';
  if (!names_flag) {
    Note(outcome, Quoted(flag) +
                      " names no flag (a set letter A to D, then a flag digit "
                      "1 to 8): " +
                      without);
  } else if (flag.size() > 2) {
    Note(outcome, Quoted(flag) + " reads as " + flag.substr(0, 1) +
                      flag.substr(flag.size() - 1) +
                      " (the first and the last character)");
  }
}

void NoteRenewFlag(const std::string& flag, ControlItemOutcome* outcome) {
  NoteFlag(flag, "no warning is remembered, so every UPDATE warns again",
           outcome);
}

std::string JoinedList(const std::vector<std::string>& values) {
  std::string text;
  for (const std::string& value : values) {
    text += (text.empty() ? "" : ",") + value;
  }
  return text;
}

// A number ("7", "+7") for WARNDAYS; a flag ("A2") for RENEWFLAG.
bool IsListValue(const std::string& key, const std::string& text) {
  const std::string word = text.substr(0, text.find(' '));
  if (key == "WARNDAYS") {
    const size_t digit = !word.empty() && (word[0] == '+' || word[0] == '-');
    return word.size() > digit && word[digit] >= '0' && word[digit] <= '9';
  }
  const char set = word.empty() ? 0 : AsciiUpper(word.substr(0, 1))[0];
  return word.size() == 2 && set >= 'A' && set <= 'D' && word[1] >= '1' &&
         word[1] <= '8';
}

void NoteSysopName(const std::string& name, ControlItemOutcome* outcome) {
  if (!outcome) return;
  outcome->value = name;
  if (name.size() > kSysopNamePlaces) {
    Note(outcome, "the name is " + std::to_string(name.size()) +
                      " characters; a message holds 35: posted as " +
                      Quoted(name.substr(0, kSysopNamePlaces)));
  }
}

}  // namespace

size_t SkipBlanks(const std::string& item, size_t column) {
  size_t p = column;
  while (p <= item.size() && item[p - 1] == ' ') ++p;
  return p;
}

void ControlItemSplitter::Feed(const char* data, size_t size) {
  for (size_t i = 0; i < size; ++i) {
    // CR ends a line and takes an LF right behind it along; an LF alone
    // (as a Linux editor writes) ends a line just the same.
    const char c = data[i];
    if (c == '\n') {
      if (!after_cr_) Put('\r');
      after_cr_ = false;
      continue;
    }
    after_cr_ = c == '\r';
    Put(c);
  }
}

void ControlItemSplitter::Append(char c) {
  if (item_.text.size() < kMaxControlItemLength) {
    item_.text += c;
  } else {
    item_.cut = true;
  }
}

void ControlItemSplitter::Emit() {
  if (state_ == State::kUnquoted) {
    while (!item_.text.empty() && item_.text.back() == ' ') {
      item_.text.pop_back();
    }
  }
  sink_(item_);
  item_.text.clear();
  item_.cut = false;
  leading_tab_ = false;
  state_ = State::kLeading;
}

void ControlItemSplitter::Put(char c) {
  switch (state_) {
    case State::kLeading:
      // Blanks and tabs before an item are dropped.
      if (c == ' ') return;
      if (c == '\t') {
        leading_tab_ = true;
        return;
      }
      item_.line = line_;
      if (c == '"') {
        state_ = State::kQuoted;
      } else if (c == ',' || c == '\r') {
        Emit();  // an empty item
        if (c == '\r') ++line_;
      } else {
        state_ = State::kUnquoted;
        Append(c);
      }
      return;
    case State::kUnquoted:
      if (c == ',' || c == '\r') {
        Emit();
        if (c == '\r') ++line_;
      } else {
        Append(c);
      }
      return;
    case State::kQuoted:
      // Commas and line ends up to the closing quote belong to the item.
      if (c == '"') {
        state_ = State::kAfterQuote;
      } else {
        if (c == '\r') ++line_;
        Append(c);
      }
      return;
    case State::kAfterQuote:
      // Blanks up to a comma or line end, which ends the item; anything
      // else begins the next item.
      if (c == ' ') return;
      Emit();
      if (c == ',') return;
      if (c == '\r') {
        ++line_;
        return;
      }
      Put(c);
      return;
  }
}

void ControlItemSplitter::Finish() {
  // Only blanks before the end of the file yield no item; a tab among them
  // makes an empty one.
  if (state_ != State::kLeading || leading_tab_) {
    if (state_ == State::kLeading) item_.line = line_;
    Emit();
  }
  state_ = State::kLeading;
}

std::vector<std::string> SplitControlItems(const std::string& text) {
  std::vector<std::string> items;
  ControlItemSplitter splitter(
      [&items](const ControlItem& item) { items.push_back(item.text); });
  splitter.Feed(text.data(), text.size());
  splitter.Finish();
  return items;
}

namespace {

// Where a key's value begins, counted from 1: after the key's name, a
// level digit and one blank (the host's file is read by columns).
struct KeyPlace {
  size_t valueColumn;  // the first character of the value
  int level;           // 1 to kPaidLevels for a key of each level, else 0
  int set;             // 0 to 3 for a key of each flag set A to D, else -1
};

using ApplyValue = void (*)(const std::string& item, const KeyPlace& at,
                            Settings* s, ControlItemOutcome* outcome);

// One control key: its name as an item begins with it (upper case; "?"
// stands for the flag set's letter A to D), whether a level digit follows
// it, how its value is read into the settings and how --check shows it.
// No name begins another, so an item names at most one key; --check shows
// the settings in this order, the keys of each level after the others.
// The value of a setting in effect as --check shows it, or nothing where
// it is shown only when the control file uses it.
using ShownValue = std::optional<std::string> (*)(const Settings& s,
                                                  const KeyPlace& at);

struct ControlKeyRule {
  const char* name;
  bool perLevel;
  ApplyValue apply;
  ShownValue shown;  // nullptr: never shown
};

// A setting's value, or what not giving it means.
std::string Given(const std::string& value, const std::string& otherwise) {
  return value.empty() ? "(not given: " + otherwise + ")" : value;
}

std::string FlagTemplateText(const std::string& value) {
  return value.empty() ? "(not given: no flag changes)" : Quoted(value);
}

// A list as the control file writes it: "30,7,1".
template <typename T>
std::string ListText(const std::vector<T>& values) {
  std::string text;
  for (const T& value : values) {
    if (!text.empty()) text += ",";
    if constexpr (std::is_same_v<T, std::string>) {
      text += value;
    } else {
      text += std::to_string(value);
    }
  }
  return text;
}

const ControlKeyRule kControlKeyRules[] = {
    {"HOST", false,
     [](const std::string& item, const KeyPlace& at, Settings* s,
        ControlItemOutcome* outcome) {
       const std::string word =
           AsciiUpper(WordValue(item, at.valueColumn, outcome));
       const bool ele = word == "ELEBBS" || word == "RA2";
       s->host = ele ? Host::kEleBbs : Host::kQuickBbs;
       if (outcome) outcome->value = HostName(s->host);
       if (!ele && word != "QUICKBBS") {
         Note(outcome, Quoted(word) +
                           " reads as QUICKBBS (HOST takes QUICKBBS, ELEBBS "
                           "or RA2)");
       }
     },
     // The host is named only where the control file asks for another.
     [](const Settings& s, const KeyPlace&) -> std::optional<std::string> {
       if (s.host == Host::kQuickBbs) return std::nullopt;
       return std::string(HostName(s.host)) + " (" + HostTitle(s.host) +
              ": USERS.BBS of 1016-byte records)";
     }},
    {"LOGFILE", false,
     [](const std::string& item, const KeyPlace& at, Settings* s,
        ControlItemOutcome* outcome) {
       s->logDirectory = DirectoryValue(item, at.valueColumn, outcome);
     },
     [](const Settings& s, const KeyPlace&) -> std::optional<std::string> {
       return Given(s.logDirectory, "the log is in the current directory");
     }},
    {"QBBSBBSDIR", false,
     [](const std::string& item, const KeyPlace& at, Settings* s,
        ControlItemOutcome* outcome) {
       s->bbsDirectory = DirectoryValue(item, at.valueColumn, outcome);
     },
     [](const Settings& s, const KeyPlace&) -> std::optional<std::string> {
       return Given(s.bbsDirectory,
                    "the host's files are in the current directory");
     }},
    {"SYSOPNAME", false,
     [](const std::string& item, const KeyPlace& at, Settings* s,
        ControlItemOutcome* outcome) {
       std::string name = WordValue(item, at.valueColumn, outcome);
       for (char& c : name) {
         if (c == '_') c = ' ';
       }
       s->sysopName = name;
       NoteSysopName(name, outcome);
     },
     [](const Settings& s, const KeyPlace&) -> std::optional<std::string> {
       return s.sysopName.empty() ? "(not given: notices have no sender)"
                                  : Quoted(s.sysopName);
     }},
    {"WARNDAYS", false,
     [](const std::string& item, const KeyPlace& at, Settings* s,
        ControlItemOutcome* outcome) {
       s->warnDays = NumberValue(item, at.valueColumn, 3, outcome);
       s->warnDaysList = {s->warnDays};
     },
     // The ladder's settings are shown as the control file uses them.
     [](const Settings& s, const KeyPlace&) -> std::optional<std::string> {
       return s.warnDaysList.size() > 1 ? ListText(s.warnDaysList)
                                        : std::to_string(s.warnDays);
     }},
    {"RENEWFLAG", false,
     [](const std::string& item, const KeyPlace& at, Settings* s,
        ControlItemOutcome* outcome) {
       s->renewFlag = WordValue(item, at.valueColumn, outcome);
       s->renewFlags = {s->renewFlag};
       NoteRenewFlag(s->renewFlag, outcome);
     },
     [](const Settings& s, const KeyPlace&) -> std::optional<std::string> {
       return s.renewFlags.size() > 1 ? ListText(s.renewFlags)
                                      : Given(s.renewFlag, "no flag");
     }},
    {"GRACEDAYS", false,
     [](const std::string& item, const KeyPlace& at, Settings* s,
        ControlItemOutcome* outcome) {
       s->graceDays = NumberValue(item, at.valueColumn, 3, outcome);
     },
     [](const Settings& s, const KeyPlace&) -> std::optional<std::string> {
       if (s.graceDays == 0) return std::nullopt;
       return std::to_string(s.graceDays);
     }},
    {"GRACEFLAG", false,
     [](const std::string& item, const KeyPlace& at, Settings* s,
        ControlItemOutcome* outcome) {
       s->graceFlag = WordValue(item, at.valueColumn, outcome);
       NoteFlag(s->graceFlag,
                "no grace is remembered, so every UPDATE sends "
                "the grace notice again",
                outcome);
     },
     [](const Settings& s, const KeyPlace&) -> std::optional<std::string> {
       if (s.graceDays == 0) return std::nullopt;
       return Given(s.graceFlag, "no flag");
     }},
    {"SUMMARY", false,
     [](const std::string& item, const KeyPlace& at, Settings* s,
        ControlItemOutcome* outcome) {
       const std::string word =
           AsciiUpper(WordValue(item, at.valueColumn, outcome));
       s->summary = word == "YES";
       if (outcome) {
         outcome->value = s->summary ? "YES" : "NO";
         if (word != "YES" && word != "NO") {
           Note(outcome, Quoted(word) + " reads as NO (write YES or NO)");
         }
       }
     },
     [](const Settings& s, const KeyPlace&) -> std::optional<std::string> {
       if (!s.summary) return std::nullopt;
       return std::string("YES");
     }},
    {"NOTICEBOARD", false,
     [](const std::string& item, const KeyPlace& at, Settings* s,
        ControlItemOutcome* outcome) {
       const int16_t board = NumberValue(item, at.valueColumn, 3, outcome);
       // A number that names no board of the base would count a board
       // that MSGINFO.BBS does not hold: the notices stay on board 1.
       const bool names_board = board >= 1 && board <= board::kBoards;
       s->noticeBoard = names_board ? board : 1;
       if (outcome && !names_board) {
         outcome->value = "1";
         Note(outcome, std::to_string(board) +
                           " names no board (1 to 200): notices go to board 1");
       }
     },
     [](const Settings& s, const KeyPlace&) -> std::optional<std::string> {
       if (s.noticeBoard == 1) return std::nullopt;
       return std::to_string(s.noticeBoard);
     }},
    {"MAXLEVL", false,
     [](const std::string& item, const KeyPlace& at, Settings* s,
        ControlItemOutcome* outcome) {
       s->maxLevel = NumberValue(item, at.valueColumn, 3, outcome);
     },
     [](const Settings& s, const KeyPlace&) -> std::optional<std::string> {
       return std::to_string(s.maxLevel);
     }},
    {"EXTDATEDIR", false,
     [](const std::string& item, const KeyPlace& at, Settings* s,
        ControlItemOutcome* outcome) {
       s->extDateFile =
           DirectoryValue(item, at.valueColumn, outcome) + board::kDateFileName;
       if (outcome) outcome->value = s->extDateFile;
     },
     [](const Settings& s, const KeyPlace&) -> std::optional<std::string> {
       return Given(s.extDateFile,
                    s.host == Host::kEleBbs
                        ? "the dates are kept by name in KESTRAVA.MBR"
                        : "dates are kept in USERS.BBS, in-record mode");
     }},
    {"REGUSERSEC", false,
     [](const std::string& item, const KeyPlace& at, Settings* s,
        ControlItemOutcome* outcome) {
       s->regUserSec = NumberValue(item, at.valueColumn, 5, outcome);
     },
     [](const Settings& s, const KeyPlace&) -> std::optional<std::string> {
       return std::to_string(s.regUserSec);
     }},
    {"REG?FLAG", false,
     [](const std::string& item, const KeyPlace& at, Settings* s,
        ControlItemOutcome* outcome) {
       s->regFlags[at.set] = FlagTemplateValue(item, at.valueColumn, outcome);
     },
     [](const Settings& s, const KeyPlace& at) -> std::optional<std::string> {
       return FlagTemplateText(s.regFlags[at.set]);
     }},
    {"UPGUSERSEC", true,
     [](const std::string& item, const KeyPlace& at, Settings* s,
        ControlItemOutcome* outcome) {
       s->upgUserSec[at.level] = NumberValue(item, at.valueColumn, 5, outcome);
     },
     [](const Settings& s, const KeyPlace& at) -> std::optional<std::string> {
       return std::to_string(s.upgUserSec[at.level]);
     }},
    {"UPG?FLAG", true,
     [](const std::string& item, const KeyPlace& at, Settings* s,
        ControlItemOutcome* outcome) {
       s->upgFlags[at.level][at.set] =
           FlagTemplateValue(item, at.valueColumn, outcome);
     },
     [](const Settings& s, const KeyPlace& at) -> std::optional<std::string> {
       return FlagTemplateText(s.upgFlags[at.level][at.set]);
     }},
    {"NETCREDT", true,
     [](const std::string& item, const KeyPlace& at, Settings* s,
        ControlItemOutcome* outcome) {
       s->netCredit[at.level] = NumberValue(item, at.valueColumn, 3, outcome);
     },
     [](const Settings& s, const KeyPlace& at) -> std::optional<std::string> {
       return std::to_string(s.netCredit[at.level]);
     }},
    {"LEDGER", false,
     [](const std::string& item, const KeyPlace& at, Settings* s,
        ControlItemOutcome* outcome) {
       const std::string word =
           AsciiUpper(WordValue(item, at.valueColumn, outcome));
       s->ledger = word == "YES";
       if (outcome) outcome->value = s->ledger ? "YES" : "NO";
       if (word != "YES" && word != "NO") {
         Note(outcome, Quoted(word) + " reads as NO (LEDGER takes YES or NO)");
       }
     },
     // Not among the settings shown: the ledger's own line tells of it.
     nullptr},
};

// The flag set whose letter stands where the rule's name has "?", or -1.
int SetOfRule(const std::string& name) {
  const size_t at = name.find('?');
  return at == std::string::npos ? -1 : static_cast<int>(at);
}

// True when the upper-cased item begins with the rule's name.
bool BeginsWith(const std::string& upper, const std::string& name) {
  if (upper.size() < name.size()) return false;
  for (size_t i = 0; i < name.size(); ++i) {
    const char c = upper[i];
    if (name[i] == '?' ? (c < 'A' || c > 'D') : c != name[i]) return false;
  }
  return true;
}

}  // namespace

void ForEachSettingInEffect(
    const Settings& settings,
    const std::function<void(const std::string& key, const std::string& value)>&
        show) {
  auto show_rule = [&](const ControlKeyRule& rule, int level) {
    if (rule.shown == nullptr) return;
    const std::string name = rule.name;
    const std::string digit = level > 0 ? std::to_string(level) : "";
    const int set_at = SetOfRule(name);
    for (int set = 0; set < (set_at < 0 ? 1 : board::kFlagSets); ++set) {
      std::string key = name;
      if (set_at >= 0) key[set_at] = static_cast<char>('A' + set);
      const std::optional<std::string> value =
          rule.shown(settings, KeyPlace{0, level, set_at < 0 ? -1 : set});
      if (value) show(key + digit, *value);
    }
  };
  for (const ControlKeyRule& rule : kControlKeyRules) {
    if (!rule.perLevel) show_rule(rule, 0);
  }
  for (int level = 1; level <= board::kPaidLevels; ++level) {
    for (const ControlKeyRule& rule : kControlKeyRules) {
      if (rule.perLevel) show_rule(rule, level);
    }
  }
}

const std::vector<std::string>& ControlKeys() {
  static const std::vector<std::string> keys = [] {
    std::vector<std::string> list;
    for (const ControlKeyRule& rule : kControlKeyRules) {
      const std::string name = rule.name;
      const int set = SetOfRule(name);
      if (set < 0) {
        list.push_back(name);
        continue;
      }
      for (char letter = 'A'; letter <= 'D'; ++letter) {
        std::string key = name;
        key[set] = letter;
        list.push_back(key);
      }
    }
    return list;
  }();
  return keys;
}

bool IsLevelKey(const std::string& key) {
  for (const ControlKeyRule& rule : kControlKeyRules) {
    const std::string name = rule.name;
    if (rule.perLevel && name.size() == key.size() && BeginsWith(key, name)) {
      return true;
    }
  }
  return false;
}

void ApplyControlItem(const std::string& item, Settings* s,
                      ControlItemOutcome* outcome) {
  if (outcome) *outcome = ControlItemOutcome();
  if (item.empty() || item[0] == ';' || item[0] == ' ') return;
  if (outcome) outcome->kind = ControlItemOutcome::Kind::kUnknown;
  const std::string upper = AsciiUpper(item);
  for (const ControlKeyRule& rule : kControlKeyRules) {
    const std::string name = rule.name;
    if (!BeginsWith(upper, name)) continue;
    const std::string key = upper.substr(0, name.size());
    KeyPlace at{name.size() + 1, 0, -1};
    const int set = SetOfRule(name);
    if (set >= 0) at.set = SetIndex(upper[set]);
    if (rule.perLevel) {
      // The digit right after the name; the value after it.
      at.level = KeyLevel(item, name.size() + 1, key, outcome);
      if (at.level <= 0) return;
      ++at.valueColumn;
    } else {
      Found(outcome, key);
    }
    rule.apply(item, at, s, outcome);
    return;
  }
}

void ApplyControlItem(const ControlItem& item, ControlListState* list,
                      Settings* s, ControlItemOutcome* outcome) {
  ControlItemOutcome own;
  ControlItemOutcome* told = outcome ? outcome : &own;
  ApplyControlItem(item.text, s, told);
  if (told->kind == ControlItemOutcome::Kind::kNothing) return;
  if (told->kind != ControlItemOutcome::Kind::kUnknown || list->key.empty() ||
      item.line != list->line) {
    const bool is_list = told->kind == ControlItemOutcome::Kind::kSet &&
                         (told->key == "WARNDAYS" || told->key == "RENEWFLAG");
    list->key = is_list ? told->key : std::string();
    list->line = item.line;
    return;
  }
  // Only a value of the list's own form goes on with it: a number for
  // WARNDAYS, a flag for RENEWFLAG. Anything else (a remark behind a comma
  // on a control file written before lists) is ignored as ever, and ends
  // the list.
  if (!IsListValue(list->key, item.text)) {
    list->key.clear();
    return;
  }
  // One more value of the list: read as the key's value is, from column 1.
  *told = ControlItemOutcome();
  told->kind = ControlItemOutcome::Kind::kListed;
  told->key = list->key;
  if (list->key == "WARNDAYS") {
    s->warnDaysList.push_back(NumberValue(item.text, 1, 3, told));
    std::vector<std::string> days;
    for (int16_t d : s->warnDaysList) days.push_back(std::to_string(d));
    told->value = JoinedList(days);
  } else {
    std::string flag = WordValue(item.text, 1, told);
    NoteRenewFlag(flag, told);
    s->renewFlags.push_back(flag);
    told->value = JoinedList(s->renewFlags);
  }
}

platform::Status ReadControlFile(platform::Env* env, Settings* settings,
                                 const ControlItemObserver& observe,
                                 bool* byte_order_mark) {
  ByteReader reader;
  RETURN_IF_ERROR(reader.Open(env, kControlFileName));
  ControlItemOutcome outcome;
  ControlListState list;
  ControlItemSplitter splitter([&](const ControlItem& item) {
    ApplyControlItem(item, &list, settings, observe ? &outcome : nullptr);
    if (observe) observe(item, outcome);
  });
  // Bytes go to the splitter a buffer at a time.
  char chunk[4096];
  size_t n = 0;
  char c;
  // The mark is three bytes, EF BB BF; fewer of them are text.
  static constexpr char kMark[] = "\xEF\xBB\xBF";
  while (n < 3 && reader.Peek(&c) && c == kMark[n]) {
    reader.Get(&c);
    chunk[n++] = c;
  }
  const bool marked = n == 3;
  if (byte_order_mark != nullptr) *byte_order_mark = marked;
  if (marked) n = 0;
  while (reader.Get(&c)) {
    chunk[n++] = c;
    if (n == sizeof chunk) {
      splitter.Feed(chunk, n);
      n = 0;
    }
  }
  splitter.Feed(chunk, n);
  RETURN_IF_ERROR(reader.Close());
  splitter.Finish();
  return platform::Status::OK();
}

platform::Status ReadBoardControlFile(platform::Env* env, Settings* settings) {
  if (!env->FileExists(kControlFileName)) {
    return platform::Status::BoardStopped(
        "KESTRAVA.CTL Control file not found");
  }
  return ReadControlFile(env, settings);
}

platform::Status RequireBoardFile(platform::Env* env, const std::string& path) {
  if (env->FileExists(path)) return platform::Status::OK();
  return platform::Status::BoardStopped("Can't find: " + path);
}

}  // namespace maint
