// SPDX-License-Identifier: MIT
// The board's text files: code page 437, lines ended by CR LF, and a Ctrl-Z
// that ends the text wherever it stands.
#ifndef BOARD_DOS_TEXT_H_
#define BOARD_DOS_TEXT_H_

namespace board {

inline constexpr char kCarriageReturn = '\r';
inline constexpr char kLineFeed = '\n';
// Nothing after it is read.
inline constexpr char kCtrlZ = 26;

}  // namespace board

#endif  // BOARD_DOS_TEXT_H_
