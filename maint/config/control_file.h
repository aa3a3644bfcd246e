// SPDX-License-Identifier: MIT
// Reads the control file "KESTRAVA.CTL" into Settings.
#ifndef MAINT_CONFIG_CONTROL_FILE_H_
#define MAINT_CONFIG_CONTROL_FILE_H_

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "board/file_names.h"
#include "maint/config/settings.h"
#include "platform/env.h"
#include "platform/status.h"

namespace maint {

// The most characters of one item that are kept; the rest of a longer item
// is read past. No value of any key can use more (a path is longer than a
// host path can be long well before this), so a file of any size is read
// in the same little memory.
inline constexpr size_t kMaxControlItemLength = 64 * 1024;

// The first column (1-based) at or after `column` whose character is not a
// blank, or the item's length plus one. Only the blank counts, not the tab.
size_t SkipBlanks(const std::string& item, size_t column);

// One item of the control file and the line (from 1) it begins on.
struct ControlItem {
  std::string text;
  int64_t line = 0;
  bool cut = false;  // longer than kMaxControlItemLength, cut to it
};

// Splits control-file text into its comma-separated items, fed in pieces of
// any size; each item goes to `sink` as soon as it is complete.
class ControlItemSplitter {
 public:
  explicit ControlItemSplitter(std::function<void(const ControlItem&)> sink)
      : sink_(std::move(sink)) {}

  void Feed(const char* data, size_t size);
  // The end of the file: the item in progress, if any, is complete.
  void Finish();

 private:
  enum class State { kLeading, kUnquoted, kQuoted, kAfterQuote };
  void Put(char c);
  void Append(char c);
  void Emit();

  std::function<void(const ControlItem&)> sink_;
  State state_ = State::kLeading;
  ControlItem item_;
  int64_t line_ = 1;
  bool leading_tab_ = false;  // a tab among the blanks before an item
  bool after_cr_ = false;     // the last byte fed was a CR
};

// Splits control-file text into its comma-separated items.
std::vector<std::string> SplitControlItems(const std::string& text);

// What one item did to Settings, told to the board check.
struct ControlItemOutcome {
  enum class Kind {
    kNothing,  // empty, a comment, or beginning with a blank: not a setting
    kUnknown,  // names no key
    kNoLevel,  // a per-level key without a level digit 1 to 5 behind it
    kSet,      // set the setting `key`
    kListed,   // one more value of the list `key` begun on its line
  };
  Kind kind = Kind::kNothing;
  // The key with its level digit where it has one ("UPGUSERSEC2"); for
  // kNoLevel the key alone.
  std::string key;
  // The value as the setting now holds it.
  std::string value;
  // Each way the value reads differently from how it is written.
  std::vector<std::string> notes;
};

// Applies one item to *settings; items that name no key are ignored. With
// `outcome`, also tells what the item did.
void ApplyControlItem(const std::string& item, Settings* settings,
                      ControlItemOutcome* outcome = nullptr);

// The keys whose value may be a list: the items behind them on their line
// that name no key are more values ("WARNDAYS 30,7,1").
struct ControlListState {
  std::string key;  // the list key of the last key item, or empty
  int64_t line = 0;
};

// Applies one item as ReadControlFile does: an item that names no key and
// follows a list key on the line that key began on is one more value of
// that list. `list` carries what the earlier items began.
void ApplyControlItem(const ControlItem& item, ControlListState* list,
                      Settings* settings, ControlItemOutcome* outcome);

// Every key of the control file, per-level keys without their digit.
const std::vector<std::string>& ControlKeys();

// Each setting in effect as --check shows it, key and value, in the order
// of the keys, those of each level after the others, level by level; a
// setting shown only where the control file uses it (GRACEDAYS, SUMMARY,
// NOTICEBOARD, HOST) is left out otherwise.
void ForEachSettingInEffect(
    const Settings& settings,
    const std::function<void(const std::string& key, const std::string& value)>&
        show);
// True for the keys followed by a level digit 1 to 5.
bool IsLevelKey(const std::string& key);

// Is told every item of the file with what it did.
using ControlItemObserver =
    std::function<void(const ControlItem&, const ControlItemOutcome&)>;

// Reads "KESTRAVA.CTL" from the current directory. `observe`, when given,
// is told every item in file order. A UTF-8 byte-order mark before the
// first item (Notepad writes one) is skipped; `byte_order_mark`, when
// given, tells whether there was one.
platform::Status ReadControlFile(platform::Env* env, Settings* settings,
                                 const ControlItemObserver& observe = nullptr,
                                 bool* byte_order_mark = nullptr);

// For a run that reads the board without a command (--forecast, --history,
// --notices, --status, --report, --names, --recover): ReadControlFile,
// refused as the board stopping the run when there is no control file.
platform::Status ReadBoardControlFile(platform::Env* env, Settings* settings);

// A file of the board such a run reads, refused ("Can't find: PATH") as the
// board stopping it when it is not there.
platform::Status RequireBoardFile(platform::Env* env, const std::string& path);

}  // namespace maint

#endif  // MAINT_CONFIG_CONTROL_FILE_H_
