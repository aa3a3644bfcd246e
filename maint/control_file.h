// Reads the control file "KESTRAVA.CTL" into Settings.
#ifndef MAINT_CONTROL_FILE_H_
#define MAINT_CONTROL_FILE_H_

#include <string>
#include <vector>

#include "board/file_names.h"
#include "maint/settings.h"
#include "platform/env.h"
#include "platform/status.h"

namespace maint {

using board::kControlFileName;

// The first column (1-based) at or after `column` whose character is not a
// blank, or the item's length plus one. Only the blank counts, not the tab.
size_t SkipBlanks(const std::string& item, size_t column);

// Splits control-file text into its comma-separated items.
std::vector<std::string> SplitControlItems(const std::string& text);

// Applies one item to *settings; items that name no key are ignored.
void ApplyControlItem(const std::string& item, Settings* settings);

// Reads "KESTRAVA.CTL" from the current directory.
platform::Status ReadControlFile(platform::Env* env, Settings* settings);

}  // namespace maint

#endif  // MAINT_CONTROL_FILE_H_
