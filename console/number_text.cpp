#include "console/number_text.hpp"

#include <bit>
#include <charconv>
#include <cmath>
#include <cstdlib>

namespace velmarik {

namespace {

constexpr int kSingleDigits = 7;
// Digits after the first that hold every single exactly: the smallest subnormal,
// 2^-149, has 105 significant decimal digits.
constexpr int kExactDigits = 112;
// The processor's default not-a-number: quiet, no payload, sign set.
constexpr std::uint32_t kDefaultNaN = 0xFFC00000u;

// The decimal digits of an unsigned magnitude.
std::string Digits(std::uint64_t magnitude) {
  char text[24];
  auto result = std::to_chars(text, text + sizeof text, magnitude);
  return std::string(text, result.ptr);
}

std::string SignedText(bool negative, std::uint64_t magnitude) {
  return (negative ? "-" : " ") + Digits(magnitude);
}

// The digits text of a finite, non-zero magnitude. The single is widened to a
// double (exactly) and written out with all of its decimal digits, so that the
// rounding to 7 digits below sees the exact value and rounds a half upwards.
std::string FiniteDigitsText(float magnitude) {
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
  std::string_view text(exact, result.ptr - exact);
  std::size_t e_pos = text.find('e');
  int exponent = 0;
  std::from_chars(text.data() + e_pos + (text[e_pos + 1] == '+' ? 2 : 1), text.data() + text.size(),
                  exponent);
  std::string all_digits;
  all_digits.reserve(kExactDigits + 1);
  for (std::size_t i = 0; i < e_pos; ++i) {
    if (text[i] != '.') all_digits += text[i];
  }

  std::string digits = all_digits.substr(0, kSingleDigits);
  if (all_digits[kSingleDigits] >= '5') {
    int i = kSingleDigits - 1;
    while (i >= 0 && digits[i] == '9') {
      digits[i] = '0';
      --i;
    }
    if (i >= 0) {
      ++digits[i];
    } else {
      // A carry through all nines adds a digit place.
      digits.insert(digits.begin(), '1');
      digits.pop_back();
      ++exponent;
    }
  }
  while (digits.size() > 1 && digits.back() == '0') digits.pop_back();

  const int n = static_cast<int>(digits.size());
  const int p = exponent - (n - 1);  // the value is digits x 10^p
  std::string out;
  if (p >= -kSingleDigits && n + p <= kSingleDigits) {
    if (n + p >= 1) {
      if (p >= 0) {
        out = digits + std::string(static_cast<std::size_t>(p), '0');
      } else {
        out = digits.substr(0, n + p) + "." + digits.substr(n + p);
      }
    } else {
      out = "." + std::string(static_cast<std::size_t>(-(n + p)), '0') + digits;
    }
    return out;
  }
  out = digits.substr(0, 1);
  if (n > 1) out += "." + digits.substr(1);
  out += exponent < 0 ? "E-" : "E+";
  int shown = std::abs(exponent);
  if (shown < 10) out += '0';
  out += Digits(static_cast<std::uint64_t>(shown));
  return out;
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
  return std::string(negative ? "-" : " ") + FiniteDigitsText(std::fabs(value));
}

std::string IntegerText(std::int16_t value) { return WholeNumberText(value); }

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
  std::uint64_t units = magnitude / 100;
  std::uint64_t rest = magnitude % 100;
  std::string out(negative ? "-" : " ");
  if (rest == 0) return out + Digits(units);
  // Like a single's text, an amount below one has no zero before the point.
  if (units != 0) out += Digits(units);
  out += '.';
  out += static_cast<char>('0' + rest / 10);
  if (rest % 10 != 0) out += static_cast<char>('0' + rest % 10);
  return out;
}

}  // namespace velmarik
