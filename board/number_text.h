// SPDX-License-Identifier: MIT
// The numeric value of a text, as BASIC's VAL reads it, and the rounding of
// real values to whole numbers.
#ifndef BOARD_NUMBER_TEXT_H_
#define BOARD_NUMBER_TEXT_H_

#include <cstdint>
#include <string_view>

namespace board {

// The value of the text's leading number: blanks are skipped, then an
// optional sign, digits and an optional decimal fraction; reading stops at
// the first character that cannot continue the number. A text without a
// leading number is 0.
double LeadingNumber(std::string_view text);

// Rounds to the nearest whole number, an exact half to the even number.
// Values beyond the int64 range are clamped.
int64_t RoundHalfEven(double value);

// Clamps to the signed 16-bit range.
int16_t ClampToInt16(int64_t value);

}  // namespace board

#endif  // BOARD_NUMBER_TEXT_H_
