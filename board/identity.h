// SPDX-License-Identifier: MIT
// The system's identity texts: the maintenance program's title box, every
// notice's tear line and the version both programs tell show them.
#ifndef BOARD_IDENTITY_H_
#define BOARD_IDENTITY_H_

namespace board {

inline constexpr char kProgramTitle[] = "Tollivar v0.20";
inline constexpr char kAuthorCredit[] = "Orvendel";

}  // namespace board

#endif  // BOARD_IDENTITY_H_
