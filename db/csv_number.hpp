// A single-precision number of a citation as other programs exchange it: a plain
// decimal that reads back as the same single, so that a file written and read again
// holds the same bits (the sign of zero included).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace velmarik {

// Appends the shortest decimal that reads back as `value`, without an exponent:
// 0.1, 19.99, 0.0000001, 16777216, 340282346638528859811704183484516925440, -0. A
// value that is not finite is NaN, Infinity or -Infinity.
void AppendExchangeSingle(std::string& out, float value);

// The most bytes of an exchanged number: the smallest subnormal, with a sign, "0."
// and 45 decimals.
inline constexpr std::size_t kMostExchangeSingleBytes = 48;

// Writes the exchanged number at `out`, which has room for kMostExchangeSingleBytes
// bytes; returns the end.
char* WriteExchangeSingle(char* out, float value);

// WriteExchangeSingle of a single below 2^17 (131072) in magnitude that is the
// nearest single to a whole number of cents (19.99, -0.05, 12.5, 25, -0), as most
// amounts are: its sign, dollars, and a point and the cents without a trailing zero
// when there are cents. Returns nullptr, having written nothing, for any other
// single. The same text as the general conversion, found without it: below 2^17 the
// singles lie at most 2^-7 apart, so the decimals that read as one single span less
// than a cent and hold at most one whole number of cents; a decimal with fewer
// decimals would be a whole number of cents too, so the cents are the shortest.
char* WriteWholeCentsSingle(char* out, float value);

enum class NumberFault {
  None,
  NotANumber,  // not a number of the forms below
  OutOfRange,  // a number whose nearest single is infinite, or zero though it is not
};

struct NumberReading {
  NumberFault fault = NumberFault::None;
  float value = 0;
};

// Reads an exchanged number, blanks and tabs around it ignored: nothing at all is 0;
// a decimal with an optional sign, point and exponent (19.99, -.5, 1e-7,
// 3.4028235E+38) is rounded to the nearest single, halves to even; NaN, Infinity
// and -Infinity are read in any case of their letters.
NumberReading ReadExchangeSingle(std::string_view text);

// ReadExchangeSingle of a whole number of one to seven digits with an optional sign,
// as citation numbers and most amounts are: each such number is a single of its
// own, so its digits give it exactly. False, with `value` untouched, for any other
// text.
bool ReadShortWholeNumber(std::string_view text, float& value);

// ReadExchangeSingle of a decimal with one point and one to seven digits in all,
// with an optional sign (15.5, -0.25, .5, 5.), as most amounts are: N digits with k
// of them after the point are N / 10^k, both singles exactly (below 2^24), and a
// division of singles gives the single nearest to the exact quotient, halves to
// even, as the general conversion does. False, with `value` untouched, for any
// other text.
bool ReadShortDecimal(std::string_view text, float& value);

}  // namespace velmarik
