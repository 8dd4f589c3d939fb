#include "console/number_text.hpp"

#include <algorithm>
#include <array>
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

// The powers of ten that a single holds exactly, up to 10^7.
constexpr std::array<std::uint32_t, 8> kPowersOfTen = {1, 10, 100, 1000, 10000, 100000, 1000000, 10000000};

// "00" to "99", two characters each.
constexpr auto kDigitPairs = [] {
  std::array<char, 200> pairs{};
  for (int i = 0; i < 100; ++i) {
    pairs[2 * i] = static_cast<char>('0' + i / 10);
    pairs[2 * i + 1] = static_cast<char>('0' + i % 10);
  }
  return pairs;
}();

// The texts below are put together in words of eight characters, the first in the
// lowest byte, and each word is stored whole: a text may write up to
// kSingleTextRoom bytes past its start, more than it keeps.
static_assert(std::endian::native == std::endian::little);
constexpr std::uint64_t kEightZeros = 0x3030303030303030u;

// The eight digits of `value`, below 10^8, with zeros in front.
std::uint64_t EightDigits(std::uint32_t value) {
  const std::uint32_t high = value / 10000;
  const std::uint32_t low = value % 10000;
  char digits[8];
  std::memcpy(digits, &kDigitPairs[2 * (high / 100)], 2);
  std::memcpy(digits + 2, &kDigitPairs[2 * (high % 100)], 2);
  std::memcpy(digits + 4, &kDigitPairs[2 * (low / 100)], 2);
  std::memcpy(digits + 6, &kDigitPairs[2 * (low % 100)], 2);
  std::uint64_t word;
  std::memcpy(&word, digits, 8);
  return word;
}

// The decimal digits of `value`, 1 to below 10^8, written at `out`; returns the end.
char* PutWhole(std::uint32_t value, char* out) {
  const std::uint64_t digits = EightDigits(value);
  // The zeros in front are the low bytes whose digit is 0.
  const int zeros = std::countr_zero(digits - kEightZeros) / 8;
  const std::uint64_t kept = digits >> (8 * zeros);
  std::memcpy(out, &kept, 8);
  return out + (8 - zeros);
}

// The text of `seven`, the magnitude rounded to seven digits in units of 10^(K-6)
// (10^6 to 10^7), written at `out`: the whole part, then a point and the rest
// without its trailing zeros when it is not zero. Null when the rounding reached
// 10^7 itself, which is written in exponent notation.
template <int K>
char* PutSevenDigits(std::uint32_t seven, char* out) {
  constexpr int kPlaces = kSingleDigits - 1 - K;
  constexpr std::uint32_t kUnit = kPowersOfTen[kPlaces];
  if constexpr (K == kSingleDigits - 1) {
    if (seven == kPowersOfTen[kSingleDigits]) return nullptr;
  }
  out = PutWhole(seven / kUnit, out);
  if constexpr (kPlaces > 0) {
    const std::uint32_t rest = seven % kUnit;
    if (rest == 0) return out;
    *out++ = '.';
    // The last kPlaces of the eight digits, up to the last one that is not 0.
    const std::uint64_t places = EightDigits(rest) >> (8 * (8 - kPlaces));
    const std::uint64_t values = (EightDigits(rest) - kEightZeros) >> (8 * (8 - kPlaces));
    std::memcpy(out, &places, 8);
    return out + (8 - std::countl_zero(values) / 8);
  } else {
    return out;
  }
}

// The digits text of a magnitude from 1 to below 10^7 (citation numbers, amounts),
// given by its bits, rounded by whole-number arithmetic, written at `out`; null where only the exact
// digits give the text. Such a single is M x 2^-s with M below 2^24 and s from 0 to
// 23, so M x 10^(6-k), where 10^k is the largest power of ten not above it, is exact
// in 64 bits, and shifting it right by s with half of the last place added first
// rounds the exact value to seven digits, a half upwards, as the exact digits do.
// For each binary exponent of the singles from 1 to below 2^24: the decimal exponent
// of its smallest single, and the bits of the power of ten that starts the next
// decimal exponent within its binade (none: past every single of the binade).
struct DecimalExponents {
  std::array<std::int8_t, 24> first{};
  std::array<std::uint32_t, 24> next_power{};
};
constexpr DecimalExponents kDecimalExponents = [] {
  DecimalExponents table;
  for (int binary = 0; binary < 24; ++binary) {
    const std::uint32_t low = std::uint32_t{1} << binary;
    int exponent = 0;
    while (exponent + 1 < static_cast<int>(kPowersOfTen.size()) && kPowersOfTen[exponent + 1] <= low) ++exponent;
    table.first[binary] = static_cast<std::int8_t>(exponent);
    table.next_power[binary] = 0xFFFFFFFFu;
    // A power of ten below 2^24 lies inside the binade when it exceeds its start.
    if (exponent + 1 < static_cast<int>(kPowersOfTen.size()) && kPowersOfTen[exponent + 1] < 2 * low) {
      table.next_power[binary] = std::bit_cast<std::uint32_t>(static_cast<float>(kPowersOfTen[exponent + 1]));
    }
  }
  return table;
}();

// The exponent k of the largest power of ten 10^k not above a single from 1 to below
// 2^24, from its bits: the bits of positive singles are in the order of their values.
int DecimalExponent(std::uint32_t bits) {
  const std::size_t binary = (bits >> 23) - 127;
  return kDecimalExponents.first[binary] + (bits >= kDecimalExponents.next_power[binary] ? 1 : 0);
}

char* PutModerateDigits(std::uint32_t bits, char* out) {
  const std::uint64_t mantissa = (bits & 0x7FFFFFu) | 0x800000u;
  const int shift = 150 - static_cast<int>(bits >> 23);
  // A whole number (a citation number) has at most seven digits here: as it is.
  if ((mantissa & ((std::uint64_t{1} << shift) - 1)) == 0) {
    return PutWhole(static_cast<std::uint32_t>(mantissa >> shift), out);
  }
  const int k = DecimalExponent(bits);
  const std::uint64_t scaled = mantissa * kPowersOfTen[kSingleDigits - 1 - k];
  const auto seven = static_cast<std::uint32_t>(
      shift == 0 ? scaled : (scaled + (std::uint64_t{1} << (shift - 1))) >> shift);
  switch (k) {
    case 0: return PutSevenDigits<0>(seven, out);
    case 1: return PutSevenDigits<1>(seven, out);
    case 2: return PutSevenDigits<2>(seven, out);
    case 3: return PutSevenDigits<3>(seven, out);
    case 4: return PutSevenDigits<4>(seven, out);
    case 5: return PutSevenDigits<5>(seven, out);
    default: return PutSevenDigits<6>(seven, out);
  }
}

// The bits of 1 and of 10^7, the ends of the magnitudes that PutModerateDigits takes.
constexpr std::uint32_t kOneBits = std::bit_cast<std::uint32_t>(1.0f);
constexpr std::uint32_t kTenMillionBits = std::bit_cast<std::uint32_t>(1e7f);

// The digits text of a finite, non-zero magnitude from its exact decimal digits,
// written at `out`; returns the end.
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

namespace {

// The number text of a single from the exact digits, written at `out`. Kept apart
// from PutSingleText, whose usual numbers then need none of its stack.
[[gnu::noinline]] char* PutSingleFromExactDigits(float value, char* out) {
  const std::uint32_t bits = std::bit_cast<std::uint32_t>(value);
  const bool negative = std::signbit(value);
  *out++ = negative ? '-' : ' ';
  auto put = [&out](std::string_view text) { return std::copy(text.begin(), text.end(), out); };
  if (std::isnan(value)) return put(bits == kDefaultNaN ? "1.#IND" : "1.#NAN");
  if (std::isinf(value)) return put("1.#INF");
  // Zero has a blank sign, also a negative zero.
  if (value == 0.0f) {
    out[-1] = ' ';
    return put("0");
  }
  return PutFiniteDigits(out, std::fabs(value));
}

}  // namespace

char* PutSingleText(float value, char* out) {
  const std::uint32_t bits = std::bit_cast<std::uint32_t>(value);
  const std::uint32_t magnitude = bits & 0x7FFFFFFFu;
  // Citation numbers and amounts, from 1 to below 10^7, by whole-number arithmetic.
  if (magnitude - kOneBits < kTenMillionBits - kOneBits) {
    *out = (bits >> 31) != 0 ? '-' : ' ';
    if (char* end = PutModerateDigits(magnitude, out + 1)) return end;
  }
  return PutSingleFromExactDigits(value, out);
}

std::string SingleText(float value) {
  char text[kSingleTextRoom];
  return std::string(text, PutSingleText(value, text));
}

std::string SingleTextFromExactDigits(float value) {
  char text[kSingleTextRoom];
  return std::string(text, PutSingleFromExactDigits(value, text));
}

char* PutWholeNumberText(std::int64_t value, char* out) {
  // The magnitude is taken in unsigned arithmetic so that the most negative value works.
  std::uint64_t magnitude = value < 0 ? 0 - static_cast<std::uint64_t>(value)
                                      : static_cast<std::uint64_t>(value);
  *out = value < 0 ? '-' : ' ';
  return PutDigits(out + 1, out + kWholeNumberTextLongest, magnitude);
}

std::string WholeNumberText(std::int64_t value) {
  char text[kWholeNumberTextLongest];
  return std::string(text, PutWholeNumberText(value, text));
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
