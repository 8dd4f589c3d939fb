// The report's total of the amounts received, kept exact in whole cents. Each amount
// is rounded to the nearest cent (an exact half to the even cent) and added with no
// overflow: the total is held in 256 bits, while the largest sum a file can hold,
// fewer than 2^57 records of at most 3.5E+40 cents (below 2^136) each, needs 193.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace velmarik {

class CentsTotal {
 public:
  // Adds an amount rounded to the cent. An amount that is no finite number has no
  // whole number of cents: false, and the total stays as it was.
  bool Add(float amount);
  // The total as a number text: sign, whole units, and a point and the cents
  // without a trailing zero when there are any (" 87.5", "-.25", " 0").
  std::string Text() const;

 private:
  static constexpr std::size_t kWords = 4;
  // Two's complement, least significant word first.
  using Words = std::array<std::uint64_t, kWords>;
  // The total: the wide words and, for the usual amounts, a running sum in one
  // signed word that goes into them before it could overflow.
  Words words_{};
  std::int64_t near_ = 0;
};

}  // namespace velmarik
