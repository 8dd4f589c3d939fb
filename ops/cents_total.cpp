#include "ops/cents_total.hpp"

#include <cmath>
#include <string_view>

#include "console/number_text.hpp"

namespace velmarik {

namespace {

using Words = std::array<std::uint64_t, 4>;

Words Negated(Words words) {
  // Two's complement: every bit inverted, then one added.
  std::uint64_t carry = 1;
  for (std::uint64_t& word : words) {
    word = ~word + carry;
    carry = (carry != 0 && word == 0) ? 1 : 0;
  }
  return words;
}

// A whole number of cents, |cents| < 2^136, in words. A double holds it exactly as
// a mantissa of at most 53 bits shifted left.
Words WordsOf(double cents) {
  Words words{};
  const double magnitude = std::fabs(cents);
  if (magnitude < 0x1p64) {
    words[0] = static_cast<std::uint64_t>(magnitude);
  } else {
    int exponent = 0;
    // magnitude = fraction * 2^exponent with 0.5 <= fraction < 1, and exponent > 64.
    const double fraction = std::frexp(magnitude, &exponent);
    const auto mantissa = static_cast<std::uint64_t>(std::ldexp(fraction, 64));
    const int shift = exponent - 64;
    words[shift / 64] = mantissa << (shift % 64);
    if (shift % 64 != 0) words[shift / 64 + 1] = mantissa >> (64 - shift % 64);
  }
  return cents < 0 ? Negated(words) : words;
}

bool IsNegative(const Words& words) { return (words.back() >> 63) != 0; }

// Divides the magnitude by `divisor` in place; returns the remainder.
std::uint64_t DivideInPlace(Words& words, std::uint64_t divisor) {
  unsigned __int128 remainder = 0;
  for (std::size_t i = words.size(); i-- > 0;) {
    const unsigned __int128 part = (remainder << 64) | words[i];
    words[i] = static_cast<std::uint64_t>(part / divisor);
    remainder = part % divisor;
  }
  return static_cast<std::uint64_t>(remainder);
}

bool IsZero(const Words& words) {
  for (std::uint64_t word : words) {
    if (word != 0) return false;
  }
  return true;
}

}  // namespace

bool CentsTotal::Add(float amount) {
  if (!std::isfinite(amount)) return false;
  // A single has 24 significant bits, so its product with 100 is exact in a double,
  // and so is that product rounded to a whole number.
  AddWords(WordsOf(std::nearbyint(static_cast<double>(amount) * 100.0)));
  return true;
}

void CentsTotal::AddWords(const Words& addend) {
  std::uint64_t carry = 0;
  for (std::size_t i = 0; i < kWords; ++i) {
    const std::uint64_t sum = words_[i] + addend[i];
    const std::uint64_t next_carry = (sum < words_[i]) ? 1 : 0;
    words_[i] = sum + carry;
    carry = next_carry | ((words_[i] < sum) ? 1 : 0);
  }
}

std::string CentsTotal::Text() const {
  const bool negative = IsNegative(words_);
  Words magnitude = negative ? Negated(words_) : words_;
  // Nineteen decimal digits at a time, from the last ones to the first.
  constexpr std::uint64_t kChunk = 10'000'000'000'000'000'000u;
  std::string digits;
  do {
    std::string chunk = std::to_string(DivideInPlace(magnitude, kChunk));
    if (!IsZero(magnitude)) chunk.insert(0, 19 - chunk.size(), '0');
    digits.insert(0, chunk);
  } while (!IsZero(magnitude));
  return CentsText(negative, digits);
}

}  // namespace velmarik
