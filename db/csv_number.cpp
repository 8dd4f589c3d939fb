#include "db/csv_number.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <system_error>

#include "console/ascii_case.hpp"

namespace velmarik {

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Digits, at most one point with a digit on some side of it, then an optional
// exponent: the forms a spreadsheet writes. Hex forms and words are no numbers.
bool IsDecimal(std::string_view text) {
  std::size_t i = 0;
  auto digits = [&] {
    std::size_t start = i;
    while (i < text.size() && IsDigit(text[i])) ++i;
    return i - start;
  };
  std::size_t whole = digits();
  std::size_t fraction = 0;
  if (i < text.size() && text[i] == '.') {
    ++i;
    fraction = digits();
  }
  if (whole + fraction == 0) return false;
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    ++i;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
    if (digits() == 0) return false;
  }
  return i == text.size();
}

// The text of the cents of an amount, for each number of cents below 100: nothing
// for none, else a point and the cents without a trailing zero (.5, .05, .99).
struct CentsText {
  char bytes[3];
  std::uint8_t size;
};
constexpr auto kCentsTexts = [] {
  std::array<CentsText, 100> texts{};
  for (unsigned cents = 0; cents < 100; ++cents) {
    texts[cents] = {{'.', static_cast<char>('0' + cents / 10), static_cast<char>('0' + cents % 10)},
                    static_cast<std::uint8_t>(cents == 0 ? 0 : cents % 10 == 0 ? 2 : 3)};
  }
  return texts;
}();
static_assert(sizeof(CentsText) == 4);

// Writes digits, a value of 0-9 in each byte of a word, the first in the lowest, at
// `out` without their leading zeros; returns the end.
template <typename Word>
char* WriteDigitsWithoutLeadingZeros(char* out, Word digits) {
  // The leading zeros are the lowest bytes that are zero; the last digit stays.
  constexpr auto kBytes = static_cast<unsigned>(sizeof(Word));
  constexpr Word kLastDigit = Word{1} << (8 * (kBytes - 1));
  constexpr auto kZeros = static_cast<Word>(0x3030303030303030);
  const auto leading = static_cast<unsigned>(std::countr_zero(static_cast<Word>(digits | kLastDigit))) / 8;
  const auto text = static_cast<Word>((digits | kZeros) >> (8 * leading));
  std::memcpy(out, &text, kBytes);
  return out + kBytes - leading;
}

// Writes the digits of a whole number below 10^8 without leading zeros at `out`,
// which has room for 8 bytes; returns the end. All the digits are made at once in a
// word, the leading zeros counted and shifted out, with no branch on the digits: the
// number is split into two halves of four digits in lanes of 32 bits, each of those
// into two of two digits in lanes of 16 bits, and each of those into two digits in
// bytes. A quotient is taken as a product and a shift, exact for the numbers of each
// lane (x / 100 = x * 10486 >> 20 below 10^4, x / 10 = x * 103 >> 10 below 100), and
// no lane's product reaches the next lane. A number below 10^4, as the dollars of
// most amounts, starts in one lane.
inline char* WriteDecimalDigits(char* out, std::uint32_t number) {
  static_assert(std::endian::native == std::endian::little, "the first digit is the lowest byte");
  if (number < 10000) {
    const std::uint32_t hundreds = number * 10486 >> 20;
    const std::uint32_t pairs = hundreds | (number - hundreds * 100) << 16;
    const std::uint32_t tens = (pairs * 103 >> 10) & 0x000F000F;
    return WriteDigitsWithoutLeadingZeros(out, tens | (pairs - tens * 10) << 8);
  }
  const std::uint32_t high = number / 10000;
  const std::uint64_t halves = high | std::uint64_t{number - high * 10000} << 32;
  const std::uint64_t hundreds = (halves * 10486 >> 20) & 0x0000007F0000007F;
  const std::uint64_t pairs = hundreds | (halves - hundreds * 100) << 16;
  const std::uint64_t tens = (pairs * 103 >> 10) & 0x000F000F000F000F;
  return WriteDigitsWithoutLeadingZeros(out, tens | (pairs - tens * 10) << 8);
}

}  // namespace

char* WriteExchangeSingle(char* out, float value) {
  // Amounts, and whole numbers below 2^17.
  if (char* end = WriteWholeCentsSingle(out, value)) return end;
  // A whole number below 2^24 is its digits: every whole number in that range is a
  // single of its own, so no shorter decimal reads back as it. Citation numbers are
  // such numbers.
  if (value > -16777216.0f && value < 16777216.0f) {
    const auto whole = static_cast<std::int32_t>(value);
    if (static_cast<float>(whole) == value && !(whole == 0 && std::signbit(value))) {
      *out = '-';
      out += whole < 0 ? 1 : 0;
      return WriteDecimalDigits(out, static_cast<std::uint32_t>(whole < 0 ? -whole : whole));
    }
  }
  if (std::isnan(value)) return std::copy_n("NaN", 3, out);
  if (std::isinf(value)) return value < 0 ? std::copy_n("-Infinity", 9, out) : std::copy_n("Infinity", 8, out);
  return std::to_chars(out, out + kMostExchangeSingleBytes, value, std::chars_format::fixed).ptr;
}

char* WriteWholeCentsSingle(char* out, float value) {
  const float magnitude = std::fabs(value);
  if (!(magnitude < 131072.0F)) return nullptr;
  // Exact: 24 bits times 7 bits in a double's 53.
  const double hundredfold = static_cast<double>(magnitude) * 100.0;
  const auto cents = static_cast<std::uint32_t>(hundredfold + 0.5);
  // The double nearest to cents / 100 rounds to the single nearest to it: it could
  // round otherwise only if it lay exactly halfway between two singles, a number of
  // 25 bits, and cents / 100 is either such a number itself or differs from each of
  // them by far more than a double's rounding (at least 2^-32 of it).
  if (static_cast<float>(cents / 100.0) != magnitude) return nullptr;
  // The sign, the dollars and the cents are written whole and kept as far as they
  // go, so that no branch depends on the amount.
  *out = '-';
  out += std::signbit(value) ? 1 : 0;
  out = WriteDecimalDigits(out, cents / 100);
  const CentsText& text = kCentsTexts[cents % 100];
  std::memcpy(out, &text, sizeof text);
  return out + text.size;
}

void AppendExchangeSingle(std::string& out, float value) {
  char text[kMostExchangeSingleBytes];
  out.append(text, WriteExchangeSingle(text, value));
}

bool ReadShortWholeNumber(std::string_view text, float& value) {
  const bool negative = !text.empty() && text.front() == '-';
  if (!text.empty() && (text.front() == '-' || text.front() == '+')) text.remove_prefix(1);
  if (text.empty() || text.size() > 7) return false;
  std::uint32_t whole = 0;
  for (char c : text) {
    const auto digit = static_cast<std::uint32_t>(static_cast<unsigned char>(c)) - '0';
    if (digit > 9) return false;
    whole = whole * 10 + digit;
  }
  // Below 10^7, so below 2^24: the conversion is exact, and -0 keeps its sign.
  const auto magnitude = static_cast<float>(whole);
  value = negative ? -magnitude : magnitude;
  return true;
}

bool ReadShortDecimal(std::string_view text, float& value) {
  const bool negative = !text.empty() && text.front() == '-';
  if (!text.empty() && (text.front() == '-' || text.front() == '+')) text.remove_prefix(1);
  // One to seven digits and the point.
  if (text.size() < 2 || text.size() > 8) return false;
  std::uint32_t whole = 0;
  std::size_t point = text.size();
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto digit = static_cast<std::uint32_t>(static_cast<unsigned char>(text[i])) - '0';
    if (digit <= 9) {
      whole = whole * 10 + digit;
    } else if (text[i] == '.' && point == text.size()) {
      point = i;
    } else {
      return false;
    }
  }
  if (point == text.size()) return false;
  static constexpr float kPowersOfTen[] = {1, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7};
  const float magnitude = static_cast<float>(whole) / kPowersOfTen[text.size() - 1 - point];
  value = negative ? -magnitude : magnitude;
  return true;
}

NumberReading ReadExchangeSingle(std::string_view text) {
  NumberReading reading;
  // The usual numbers, without blanks around them.
  if (ReadShortWholeNumber(text, reading.value) || ReadShortDecimal(text, reading.value)) return reading;
  while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
  if (text.empty()) return reading;
  if (ReadShortWholeNumber(text, reading.value) || ReadShortDecimal(text, reading.value)) return reading;
  if (SameIgnoringAsciiCase(text, "nan")) {
    reading.value = std::numeric_limits<float>::quiet_NaN();
    return reading;
  }
  bool negative = text.front() == '-';
  std::string_view unsigned_text = text;
  if (text.front() == '+' || text.front() == '-') unsigned_text.remove_prefix(1);
  if (SameIgnoringAsciiCase(unsigned_text, "infinity")) {
    reading.value = negative ? -std::numeric_limits<float>::infinity()
                             : std::numeric_limits<float>::infinity();
    return reading;
  }
  if (!IsDecimal(unsigned_text)) {
    reading.fault = NumberFault::NotANumber;
    return reading;
  }
  // from_chars takes a minus sign but no plus sign; it rounds correctly and does not
  // depend on the locale.
  if (text.front() == '+') text.remove_prefix(1);
  std::from_chars_result result = std::from_chars(text.data(), text.data() + text.size(), reading.value);
  if (result.ec == std::errc::result_out_of_range) {
    reading.fault = NumberFault::OutOfRange;
  } else if (result.ec != std::errc() || result.ptr != text.data() + text.size()) {
    reading.fault = NumberFault::NotANumber;
  }
  return reading;
}

}  // namespace velmarik
