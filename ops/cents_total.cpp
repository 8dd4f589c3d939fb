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

// Adds `addend` to `sum`, both two's complement.
void AddWords(Words& sum, const Words& addend) {
  std::uint64_t carry = 0;
  for (std::size_t i = 0; i < sum.size(); ++i) {
    const std::uint64_t part = sum[i] + addend[i];
    const std::uint64_t next_carry = (part < sum[i]) ? 1 : 0;
    sum[i] = part + carry;
    carry = next_carry | ((sum[i] < part) ? 1 : 0);
  }
}

// A signed word in words: its bits, and its sign in every word above.
Words WordsOf(std::int64_t value) {
  Words words{};
  words.fill(value < 0 ? ~std::uint64_t{0} : 0);
  words[0] = static_cast<std::uint64_t>(value);
  return words;
}

// Below this, in cents, an amount and the running sum in one word add without
// overflow.
constexpr double kNearLimit = 0x1p62;
constexpr std::int64_t kNearWordLimit = std::int64_t{1} << 62;

}  // namespace

bool CentsTotal::Add(float amount) {
  if (!std::isfinite(amount)) return false;
  // A single has 24 significant bits, so its product with 100 is exact in a double,
  // and so is that product rounded to a whole number.
  const double cents = std::nearbyint(static_cast<double>(amount) * 100.0);
  if (std::fabs(cents) < kNearLimit) {
    near_ += static_cast<std::int64_t>(cents);
    if (near_ >= kNearWordLimit || near_ <= -kNearWordLimit) {
      AddWords(words_, WordsOf(near_));
      near_ = 0;
    }
    return true;
  }
  AddWords(words_, WordsOf(cents));
  return true;
}

std::string CentsTotal::Text() const {
  Words total = words_;
  AddWords(total, WordsOf(near_));
  const bool negative = IsNegative(total);
  Words magnitude = negative ? Negated(total) : total;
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
