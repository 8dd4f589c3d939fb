#include "console/number_text.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <limits>

namespace velmarik {
namespace {

struct SingleCase {
  float value;
  const char* text;
};

float FromBits(std::uint32_t bits) { return std::bit_cast<float>(bits); }

TEST(NumberTextTest, SingleExamples) {
  const SingleCase cases[] = {
      {0.0f, " 0"},
      {12.5f, " 12.5"},
      {-0.25f, "-.25"},
      {100.0f, " 100"},
      {123.45f, " 123.45"},
      {2.0f / 3.0f, " .6666667"},
      {1234567.0f, " 1234567"},
      {12345678.0f, " 1.234568E+07"},
      {1e7f, " 1E+07"},
      {1e-7f, " .0000001"},
      {1.5e-7f, " 1.5E-07"},
      {3.4e38f, " 3.4E+38"},
      {0.1f, " .1"},
      {-0.0f, " 0"},
      {1.0f, " 1"},
      {-1.0f, "-1"},
      {1000000.0f, " 1000000"},
      {0.5f, " .5"},
      {-7.25f, "-7.25"},
      {100000000.0f, " 1E+08"},
      {0.01f, " .01"},
      {1e-8f, " 1E-08"},
      {0.00000012f, " 1.2E-07"},
      {1.5e-45f, " 1.401298E-45"},  // the smallest subnormal
      {std::numeric_limits<float>::max(), " 3.402823E+38"},
      {std::numeric_limits<float>::min(), " 1.175494E-38"},
  };
  for (const auto& c : cases) EXPECT_EQ(SingleText(c.value), c.text) << c.value;
}

// A half at the eighth digit rounds away from zero, judged on the single's exact
// binary value rather than on a shortened decimal text.
TEST(NumberTextTest, SingleRoundsHalfAwayFromZeroOnTheExactValue) {
  const SingleCase cases[] = {
      {1234566.5f, " 1234567"},       // an exact half: half-to-even would give 1234566
      {-1234566.5f, "-1234567"},
      {12345.625f, " 12345.63"},      // an exact half below the point
      {-12345.625f, "-12345.63"},
      {9999999.5f, " 1E+07"},         // the carry through the nines adds a digit
      {999999.96875f, " 1000000"},
      {9999999.0f, " 9999999"},
      {0.00000015f, " 1.5E-07"},
      {1.0000005f, " 1"},             // the single lies just below the half
      {1.0000006f, " 1.000001"},      // and this one just above it
      {0.99999994f, " .9999999"},     // the largest single below one: its eighth digit is 4
      {0.99999988f, " .9999999"},
  };
  for (const auto& c : cases) EXPECT_EQ(SingleText(c.value), c.text) << c.value;
}

TEST(NumberTextTest, SingleNotFinite) {
  const SingleCase cases[] = {
      {std::numeric_limits<float>::infinity(), " 1.#INF"},
      {-std::numeric_limits<float>::infinity(), "-1.#INF"},
      {FromBits(0xFFC00000u), "-1.#IND"},  // the processor's default not-a-number
      {FromBits(0x7FC00000u), " 1.#NAN"},
      {FromBits(0xFFC00001u), "-1.#NAN"},
      {FromBits(0x7F800001u), " 1.#NAN"},  // a signalling one
  };
  for (const auto& c : cases) EXPECT_EQ(SingleText(c.value), c.text);
}

TEST(NumberTextTest, WholeNumber) {
  EXPECT_EQ(WholeNumberText(-32768), "-32768");
  EXPECT_EQ(WholeNumberText(5), " 5");
  EXPECT_EQ(WholeNumberText(32767), " 32767");
  EXPECT_EQ(WholeNumberText(-1), "-1");
  EXPECT_EQ(WholeNumberText(0), " 0");
  EXPECT_EQ(WholeNumberText(123456789012LL), " 123456789012");
  EXPECT_EQ(WholeNumberText(std::numeric_limits<std::int64_t>::min()), "-9223372036854775808");
  EXPECT_EQ(WholeNumberText(std::numeric_limits<std::int64_t>::max()), " 9223372036854775807");
}

TEST(NumberTextTest, Cents) {
  struct CentsCase {
    std::int64_t cents;
    const char* text;
  };
  const CentsCase cases[] = {
      {8750, " 87.5"},
      {1205, " 12.05"},
      {-100, "-1"},
      {5, " .05"},
      {50, " .5"},
      {-5, "-.05"},
      {0, " 0"},
      {10000, " 100"},
      {123456789, " 1234567.89"},
      {std::numeric_limits<std::int64_t>::min(), "-92233720368547758.08"},
  };
  for (const auto& c : cases) EXPECT_EQ(CentsText(c.cents), c.text) << c.cents;
  // The same from the digits of an amount of any size.
  const struct {
    bool negative;
    const char* digits;
    const char* text;
  } digit_cases[] = {
      {false, "0", " 0"},
      {true, "5", "-.05"},
      {false, "50", " .5"},
      {false, "100", " 1"},
      {true, "339999995214436424907732413799364296702", "-3399999952144364249077324137993642967.02"},
      {false, "339999995214436424907732413799364296700", " 3399999952144364249077324137993642967"},
  };
  for (const auto& c : digit_cases) EXPECT_EQ(CentsText(c.negative, c.digits), c.text) << c.digits;
}

}  // namespace
}  // namespace velmarik
