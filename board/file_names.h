// SPDX-License-Identifier: MIT
// The names of the board's files: the host's, the system's own, and the
// door information file the host writes for a door.
#ifndef BOARD_FILE_NAMES_H_
#define BOARD_FILE_NAMES_H_

namespace board {

// The host's, in bbsDirectory.
inline constexpr char kUserFileName[] = "USERS.BBS";
inline constexpr char kAliasFileName[] = "ALIAS.BBS";
// The system's: the control file in the current directory (the door's
// control directory), the log and the ledger in logDirectory, the date
// file in EXTDATEDIR.
inline constexpr char kControlFileName[] = "KESTRAVA.CTL";
inline constexpr char kLogFileName[] = "KESTRAVA.LOG";
// Beside the log, when the control file asks for it.
inline constexpr char kLedgerFileName[] = "KESTRAVA.LDG";
inline constexpr char kDateFileName[] = "KESTRAVA.DAT";
// The rollback journal, in bbsDirectory; beside it, a journal that broke
// a rule of its format, set aside unread (every command refuses while it
// is there; the sysop removes it).
inline constexpr char kJournalFileName[] = "KESTRAVA.JNL";
inline constexpr char kBadJournalFileName[] = "KESTRAVA.BAD";
// In the message base's directory: the request to let go of the base that
// other Hudson writers honour.
inline constexpr char kUnlockRequestFileName[] = "MBUNLOCK.NOW";
// The door's, beside the drop file: its reports where the caller's line is
// all the door has to write them on.
inline constexpr char kDoorLogFileName[] = "KESTSHOW.LOG";
// The host writes it into the directory it starts a door in.
inline constexpr char kDorinfoFileName[] = "dorinfo1.def";
// The other door information files a host may write there.
inline constexpr char kDoor32FileName[] = "DOOR32.SYS";
inline constexpr char kDoorSysFileName[] = "DOOR.SYS";
inline constexpr char kChainFileName[] = "CHAIN.TXT";
// The message templates, in the maintenance program's current directory;
// the level templates are "Subscrb" + level digit + ".msg".
inline constexpr char kWarningTemplateName[] = "Warning.msg";
inline constexpr char kExpiredTemplateName[] = "Expired.msg";

}  // namespace board

#endif  // BOARD_FILE_NAMES_H_
