// SPDX-License-Identifier: MIT
// Every value of the control file, read once at start-up and read-only after.
#ifndef MAINT_CONFIG_SETTINGS_H_
#define MAINT_CONFIG_SETTINGS_H_

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "board/user_record.h"

namespace maint {

// The BBS whose files the board holds. QuickBBS 2.x unless the control
// file's HOST says otherwise; RemoteAccess 2 and EleBBS share one user
// file and one way of running (see maint/ele_user_file.h).
enum class Host { kQuickBbs, kEleBbs };
// As HOST writes it, and as the screen names the host.
inline const char* HostName(Host host) {
  return host == Host::kEleBbs ? "ELEBBS" : "QUICKBBS";
}
inline const char* HostTitle(Host host) {
  return host == Host::kEleBbs ? "EleBBS / RemoteAccess 2" : "QuickBBS 2.x";
}

struct Settings {
  Host host = Host::kQuickBbs;
  std::string logDirectory;  // ends in "\" when set
  std::string bbsDirectory;  // ends in "\" when set
  std::string sysopName;
  int16_t warnDays = 0;   // the first (farthest) reminder stage
  std::string renewFlag;  // a FlagRef text: the first stage's flag
  // WARNDAYS and RENEWFLAG as lists ("WARNDAYS 30,7,1"), as written; a
  // single value gives a list of one. Empty when the key is not given.
  std::vector<int16_t> warnDaysList;
  std::vector<std::string> renewFlags;
  // Days of grace after the expiration date; 0: none.
  int16_t graceDays = 0;
  std::string graceFlag;  // a FlagRef text: set while in grace
  // SUMMARY YES: the sysop gets a summary of each UPDATE that posted.
  bool summary = false;
  int16_t maxLevel = 0;
  std::string extDateFile;  // empty: dates stay in the user record
  int16_t regUserSec = 0;
  board::FlagTemplates regFlags;
  // Indexed by level 1 to kPaidLevels; entry 0 is unused.
  std::array<int16_t, board::kPaidLevels + 1> upgUserSec{};
  std::array<board::FlagTemplates, board::kPaidLevels + 1> upgFlags;
  std::array<int16_t, board::kPaidLevels + 1> netCredit{};
  // LEDGER YES: every change of a membership is kept in KESTRAVA.LDG.
  bool ledger = false;
  // NOTICEBOARD: the message board (1 to 200) that the notices and the
  // summary are posted on.
  int16_t noticeBoard = 1;
};

}  // namespace maint

#endif  // MAINT_CONFIG_SETTINGS_H_
