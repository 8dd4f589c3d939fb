// The number texts shared by the screen and the printer: a sign character (blank
// or "-") followed by the digits. A print item adds one trailing blank.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace velmarik {

// A single-precision number: 7 significant digits, fixed or exponent notation.
std::string SingleText(float value);
// The longest text of a single: a sign and "1.234567E-45".
inline constexpr std::size_t kSingleTextLongest = 13;
// The room that PutSingleText needs: it stores whole words of digits, so it may
// write past the end of its text.
inline constexpr std::size_t kSingleTextRoom = 16;
// SingleText written at `out`, which has room for kSingleTextRoom bytes; returns the
// end of the text.
char* PutSingleText(float value, char* out);
// SingleText worked out from the exact decimal digits of every value, without the
// whole-number rounding that it takes for magnitudes from 1 to below 10^7; the tests
// hold the two equal.
std::string SingleTextFromExactDigits(float value);
// A whole number in the integer form: the sign character and the digits, for any
// 64-bit value (counts and page numbers are exact).
std::string WholeNumberText(std::int64_t value);
// The longest of those: a sign and the 19 digits of 2^63.
inline constexpr std::size_t kWholeNumberTextLongest = 20;
// WholeNumberText written at `out`, which has room for kWholeNumberTextLongest
// characters; returns the end of the text.
char* PutWholeNumberText(std::int64_t value, char* out);
// An exact amount in cents: the sign character, the whole units, and when the cents
// are not zero a point and the cents without a trailing zero (8750 gives " 87.5").
std::string CentsText(std::int64_t cents);
// The same for an amount of any size: its sign and the decimal digits of its
// magnitude in cents ("0" for none, no leading zeros otherwise).
std::string CentsText(bool negative, std::string_view cents_digits);

}  // namespace velmarik
