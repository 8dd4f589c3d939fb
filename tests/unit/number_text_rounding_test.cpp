// Singles where the rounding to seven digits is easy to get wrong: around 10^-6 and
// 10^7, where fixed and exponent notation meet, exact halves and the singles next to
// them, and carries through all nines.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "console/number_text.hpp"

namespace velmarik {
namespace {

struct RoundingCase {
  float value;
  const char* text;
};

TEST(NumberTextRoundingTest, NotationEdgesHalvesAndCarries) {
  const RoundingCase cases[] = {
      // Exponent notation below 10^-6 and from 10^7 on.
      {std::nextafterf(1e-6f, 0.0f), " 9.999999E-07"},
      {1e-6f, " .000001"},
      {std::nextafterf(1e-6f, 1.0f), " .000001"},
      {9.99999975e-06f, " .00001"},
      {9999999.0f, " 9999999"},
      {10000000.0f, " 1E+07"},
      {16777216.0f, " 1.677722E+07"},
      {12345678.0f, " 1.234568E+07"},
      {3.4e38f, " 3.4E+38"},
      {1e-40f, " 9.999946E-41"},
      // Exact halves round upwards; the singles next to them round to the nearest.
      {8388607.5f, " 8388608"},
      {1234567.5f, " 1234568"},
      {123456.75f, " 123456.8"},
      {12345.625f, " 12345.63"},
      {std::nextafterf(12345.625f, 0.0f), " 12345.62"},
      {std::nextafterf(12345.625f, 1e9f), " 12345.63"},
      // A rounding that carries through all nines gains a digit place.
      {9999.99951171875f, " 10000"},
      {9999.9990234375f, " 9999.999"},
      {std::nextafterf(1.0f, 0.0f), " .9999999"},
      {std::nextafterf(100.0f, 0.0f), " 99.99999"},
      {999999.94f, " 999999.9"},
      {0.000123456499f, " 1.234565E-04"},
      {-2.5e-3f, "-.0025"},
      {123.45f, " 123.45"},
      {0.5f, " .5"},
  };
  for (const RoundingCase& c : cases) {
    EXPECT_EQ(SingleText(c.value), c.text) << std::hexfloat << c.value;
  }
}

TEST(NumberTextRoundingTest, CentsTexts) {
  const struct {
    std::int64_t cents;
    const char* text;
  } cases[] = {
      {0, " 0"},        {5, " .05"},     {50, " .5"},       {-1, "-.01"},
      {8750, " 87.5"},  {8705, " 87.05"}, {100, " 1"},      {-12345, "-123.45"},
      {INT64_MIN, "-92233720368547758.08"}, {INT64_MAX, " 92233720368547758.07"},
  };
  for (const auto& c : cases) EXPECT_EQ(CentsText(c.cents), c.text) << c.cents;
}

// SingleText rounds citation numbers and amounts from 1 to below 10^7 by whole-number
// arithmetic; its texts must be those of the exact decimal digits. The singles
// checked: the first and the last 4096 of every binade in that range, a stride
// through each, those next to every power of ten, every amount of whole cents up to
// 2,000, and eighths with their neighbours, which hold exact halves.
TEST(NumberTextRoundingTest, WholeNumberRoundingGivesTheTextsOfTheExactDigits) {
  std::vector<float> singles;
  const std::uint32_t one = std::bit_cast<std::uint32_t>(1.0f);
  const std::uint32_t past = std::bit_cast<std::uint32_t>(1e7f) + 4096;
  for (std::uint32_t binade = one; binade < past; binade += 1u << 23) {
    for (std::uint32_t i = 0; i < 4096; ++i) {
      singles.push_back(std::bit_cast<float>(binade + i));
      singles.push_back(std::bit_cast<float>(binade + (1u << 23) - 1 - i));
    }
    for (std::uint32_t i = 0; i < (1u << 23); i += 997) singles.push_back(std::bit_cast<float>(binade + i));
  }
  for (float power = 1.0f; power <= 1e7f; power *= 10.0f) {
    float below = power;
    float above = power;
    for (int i = 0; i < 4096; ++i) {
      singles.push_back(below = std::nextafterf(below, 0.0f));
      singles.push_back(above = std::nextafterf(above, 1e9f));
    }
  }
  for (int cents = 100; cents < 200000; ++cents) singles.push_back(static_cast<float>(cents) / 100.0f);
  // Eighths hold the exact halves of the seventh digit from 10^5 on.
  for (std::uint32_t eighths = 8; eighths < 80000000u; eighths += 7919) {
    const float value = static_cast<float>(eighths) / 8.0f;
    singles.push_back(value);
    singles.push_back(std::nextafterf(value, 0.0f));
    singles.push_back(std::nextafterf(value, 1e9f));
  }
  int differences = 0;
  for (float single : singles) {
    for (float value : {single, -single}) {
      const std::string exact = SingleTextFromExactDigits(value);
      if (SingleText(value) != exact && ++differences <= 10) {
        ADD_FAILURE() << std::hexfloat << value << " gives " << SingleText(value) << ", the exact digits " << exact;
      }
    }
  }
  EXPECT_EQ(differences, 0);
}

}  // namespace
}  // namespace velmarik
