#include "console/number_text.hpp"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string_view>

namespace velmarik {

namespace {

constexpr int kSingleDigits = 7;
// Digits after the first that hold every single exactly: the smallest subnormal,
// 2^-149, has 105 significant decimal digits.
constexpr int kExactDigits = 112;
// The processor's default not-a-number: quiet, no payload, sign set.
constexpr std::uint32_t kDefaultNaN = 0xFFC00000u;

// The decimal digits of an unsigned magnitude, written from `out` on (room up to
// `end`, which the callers make large enough); returns the end of the digits.
char* PutDigits(char* out, char* end, std::uint64_t magnitude) {
  return std::to_chars(out, end, magnitude).ptr;
}

std::string SignedText(bool negative, std::uint64_t magnitude) {
  char text[24];
  text[0] = negative ? '-' : ' ';
  return std::string(text, PutDigits(text + 1, text + sizeof text, magnitude));
}

// A magnitude rounded to seven significant digits: the digits without trailing
// zeros, and the power of ten of the first one.
struct SevenDigits {
  char digits[kSingleDigits];
  int count = 0;
  int exponent = 0;
};

// Rounds seven digits of `all_digits` (at least eight given), a half upwards.
void RoundDigits(const char* all_digits, int exponent, SevenDigits& rounded) {
  std::memcpy(rounded.digits, all_digits, kSingleDigits);
  if (all_digits[kSingleDigits] >= '5') {
    int i = kSingleDigits - 1;
    while (i >= 0 && rounded.digits[i] == '9') {
      rounded.digits[i] = '0';
      --i;
    }
    if (i >= 0) {
      ++rounded.digits[i];
    } else {
      // A carry through all nines adds a digit place.
      rounded.digits[0] = '1';
      ++exponent;
    }
  }
  rounded.count = kSingleDigits;
  while (rounded.count > 1 && rounded.digits[rounded.count - 1] == '0') --rounded.count;
  rounded.exponent = exponent;
}

// The rounding of a finite, non-zero magnitude from its exact decimal digits. The
// single is widened to a double (exactly) and written out, so that the rounding to
// 7 digits sees the exact value and rounds a half upwards.
void RoundToSevenDigits(float magnitude, SevenDigits& rounded) {
  char exact[kExactDigits + 16];
  // Nine correctly rounded digits decide the rounding to seven unless digits eight
  // and nine read "50", where only the exact digits can tell.
  auto result = std::to_chars(exact, exact + sizeof exact, static_cast<double>(magnitude),
                              std::chars_format::scientific, 8);
  if (exact[8] == '5' && exact[9] == '0') {
    result = std::to_chars(exact, exact + sizeof exact, static_cast<double>(magnitude),
                           std::chars_format::scientific, kExactDigits);
  }
  // The form is d.ddd...e±x.
  std::string_view text(exact, static_cast<std::size_t>(result.ptr - exact));
  std::size_t e_pos = text.find('e');
  int exponent = 0;
  std::from_chars(text.data() + e_pos + (text[e_pos + 1] == '+' ? 2 : 1), text.data() + text.size(),
                  exponent);
  char all_digits[kExactDigits + 2];
  int count = 0;
  for (std::size_t i = 0; i < e_pos; ++i) {
    if (text[i] != '.') all_digits[count++] = text[i];
  }
  RoundDigits(all_digits, exponent, rounded);
}

// The digits text of a finite, non-zero magnitude, written at `out`; returns the end.
char* PutFiniteDigits(char* out, float magnitude) {
  SevenDigits rounded;
  RoundToSevenDigits(magnitude, rounded);
  const char* digits = rounded.digits;
  const int n = rounded.count;
  const int exponent = rounded.exponent;
  const int p = exponent - (n - 1);  // the value is digits x 10^p
  if (p >= -kSingleDigits && n + p <= kSingleDigits) {
    if (n + p >= 1) {
      if (p >= 0) {
        out = std::copy(digits, digits + n, out);
        out = std::fill_n(out, p, '0');
      } else {
        out = std::copy(digits, digits + n + p, out);
        *out++ = '.';
        out = std::copy(digits + n + p, digits + n, out);
      }
    } else {
      *out++ = '.';
      out = std::fill_n(out, -(n + p), '0');
      out = std::copy(digits, digits + n, out);
    }
    return out;
  }
  *out++ = digits[0];
  if (n > 1) {
    *out++ = '.';
    out = std::copy(digits + 1, digits + n, out);
  }
  *out++ = 'E';
  *out++ = exponent < 0 ? '-' : '+';
  int shown = std::abs(exponent);
  if (shown < 10) *out++ = '0';
  // A single's exponent has at most two digits.
  return PutDigits(out, out + 2, static_cast<std::uint64_t>(shown));
}

}  // namespace

std::string SingleText(float value) {
  const std::uint32_t bits = std::bit_cast<std::uint32_t>(value);
  const bool negative = std::signbit(value);
  if (std::isnan(value)) {
    return std::string(negative ? "-" : " ") + (bits == kDefaultNaN ? "1.#IND" : "1.#NAN");
  }
  if (std::isinf(value)) return std::string(negative ? "-" : " ") + "1.#INF";
  // Zero has a blank sign, also a negative zero.
  if (value == 0.0f) return " 0";
  // The longest text, a sign and "1.234567E-45", fits the short-string buffer.
  char text[24];
  text[0] = negative ? '-' : ' ';
  return std::string(text, PutFiniteDigits(text + 1, std::fabs(value)));
}

std::string WholeNumberText(std::int64_t value) {
  // The magnitude is taken in unsigned arithmetic so that the most negative value works.
  std::uint64_t magnitude = value < 0 ? 0 - static_cast<std::uint64_t>(value)
                                      : static_cast<std::uint64_t>(value);
  return SignedText(value < 0, magnitude);
}

std::string CentsText(std::int64_t cents) {
  const bool negative = cents < 0;
  std::uint64_t magnitude = negative ? 0 - static_cast<std::uint64_t>(cents)
                                     : static_cast<std::uint64_t>(cents);
  char digits[24];
  return CentsText(negative, std::string_view(digits, PutDigits(digits, digits + sizeof digits, magnitude)));
}

std::string CentsText(bool negative, std::string_view cents_digits) {
  // The last two digits are the cents; a shorter text is cents only.
  const std::size_t units_length = cents_digits.size() > 2 ? cents_digits.size() - 2 : 0;
  const std::string_view units = cents_digits.substr(0, units_length);
  std::string cents(cents_digits.substr(units_length));
  cents.insert(0, 2 - cents.size(), '0');
  std::string text(1, negative ? '-' : ' ');
  if (cents == "00") return text.append(units.empty() ? "0" : units);
  // Like a single's text, an amount below one has no zero before the point.
  text.append(units);
  text += '.';
  text += cents[0];
  if (cents[1] != '0') text += cents[1];
  return text;
}

}  // namespace velmarik
