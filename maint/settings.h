// Every value of the control file, read once at start-up and read-only after.
#ifndef MAINT_SETTINGS_H_
#define MAINT_SETTINGS_H_

#include <array>
#include <cstdint>
#include <string>

#include "board/user_record.h"

namespace maint {

struct Settings {
  std::string logDirectory;  // ends in "\" when set
  std::string bbsDirectory;  // ends in "\" when set
  std::string sysopName;
  int16_t warnDays = 0;
  std::string renewFlag;  // a FlagRef text
  int16_t maxLevel = 0;
  std::string extDateFile;  // empty: dates stay in the user record
  int16_t regUserSec = 0;
  board::FlagTemplates regFlags;
  // Indexed by level 1 to 5; entry 0 is unused.
  std::array<int16_t, 6> upgUserSec{};
  std::array<board::FlagTemplates, 6> upgFlags;
  std::array<int16_t, 6> netCredit{};
  // LEDGER YES: every change of a membership is kept in KESTRAVA.LDG.
  bool ledger = false;
};

}  // namespace maint

#endif  // MAINT_SETTINGS_H_
