// Numbers as exchanged: the shortest plain decimal that reads back as the same
// single, the forms that read, and the ones that do not.
#include "db/csv_number.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <string_view>
#include <system_error>

namespace velmarik {
namespace {

std::string Text(float value) {
  std::string text;
  AppendExchangeSingle(text, value);
  return text;
}

std::uint32_t Bits(float value) { return std::bit_cast<std::uint32_t>(value); }

// A quick reading of `text` gives the single the general conversion gives, the
// reference, and so does the whole reading of an amount.
void ExpectReadAsTheGeneralConversionReadsIt(bool (*quick)(std::string_view, float&), const std::string& text) {
  float value = 1234.5F;
  ASSERT_TRUE(quick(text, value)) << text;
  float general = 0;
  const char* begin = text.data() + (text.front() == '+' ? 1 : 0);
  std::from_chars(begin, text.data() + text.size(), general);
  ASSERT_EQ(Bits(value), Bits(general)) << text;
  const NumberReading reading = ReadExchangeSingle(text);
  ASSERT_EQ(reading.fault, NumberFault::None) << text;
  ASSERT_EQ(Bits(reading.value), Bits(value)) << text;
}

std::string General(float value) {
  char text[kMostExchangeSingleBytes];
  return std::string(text, std::to_chars(text, text + sizeof text, value, std::chars_format::fixed).ptr);
}

// WriteWholeCentsSingle's text, or "(none)" when it writes none.
std::string WholeCents(float value) {
  char text[kMostExchangeSingleBytes];
  const char* end = WriteWholeCentsSingle(text, value);
  return end == nullptr ? "(none)" : std::string(text, static_cast<std::size_t>(end - text));
}

TEST(CsvNumberTest, ShortestDecimalWithoutExponent) {
  constexpr float kInfinity = std::numeric_limits<float>::infinity();
  struct Case {
    float value;
    const char* text;
  } cases[] = {
      {0.1F, "0.1"},
      {19.99F, "19.99"},
      {1e-7F, "0.0000001"},
      {16777217.0F, "16777216"},  // the nearest single
      {3.4028235e38F, "340282346638528859811704183484516925440"},
      {-0.0F, "-0"},
      {0.0F, "0"},
      {12.5F, "12.5"},
      {123456789.0F, "123456792"},
      {-45.5F, "-45.5"},
      {1001.0F, "1001"},
      {std::numeric_limits<float>::denorm_min(), "0.000000000000000000000000000000000000000000001"},
      {kInfinity, "Infinity"},
      {-kInfinity, "-Infinity"},
      {std::numeric_limits<float>::quiet_NaN(), "NaN"},
      {-std::numeric_limits<float>::quiet_NaN(), "NaN"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Text(c.value), c.text);
    NumberReading reading = ReadExchangeSingle(c.text);
    ASSERT_EQ(reading.fault, NumberFault::None) << c.text;
    if (std::isnan(c.value)) {
      EXPECT_TRUE(std::isnan(reading.value)) << c.text;
    } else {
      EXPECT_EQ(Bits(reading.value), Bits(c.value)) << c.text;
    }
  }
}

TEST(CsvNumberTest, WholeNumbersAreTheShortestDecimalAsTheGeneralConversionGivesIt) {
  // The whole numbers below 2^24 have a quick way of their own, which makes their
  // digits four or eight at a time; at and beyond it, and for fractions, the general
  // one. Every 31st beyond two million still reaches each last digit.
  auto check = [&](float value) { ASSERT_EQ(Text(value), General(value)) << value; };
  for (std::int32_t whole = 0; whole <= 1 << 24; whole += whole < 2'000'000 ? 1 : 31) {
    check(static_cast<float>(whole));
    check(-static_cast<float>(whole));
  }
  for (float value : {16777215.0F, 16777216.0F, 16777218.0F, 33554436.0F, -16777215.0F, -16777216.0F,
                      0.5F, -0.5F, 1.5F, 16777215.5F, 8388607.5F, 1e30F, -1e30F}) {
    check(value);
  }
}

TEST(CsvNumberTest, WholeCentsAreTheShortestDecimalAsTheGeneralConversionGivesIt) {
  // Every whole number of cents below 2^17 dollars, as the single it reads as, with
  // the sign and without, and the singles on either side of it: the quick text is
  // the general conversion's, and it is there for each of the cents.
  constexpr std::uint32_t kCentsBelowLimit = 13'107'200;  // 2^17 dollars
  for (std::uint32_t cents = 0; cents < kCentsBelowLimit; ++cents) {
    // The decimal with both decimals as the reading takes it: 0.05, 12.50.
    char decimal[16];
    char* end = std::to_chars(decimal, decimal + sizeof decimal, cents / 100).ptr;
    *end++ = '.';
    *end++ = static_cast<char>('0' + cents / 10 % 10);
    *end++ = static_cast<char>('0' + cents % 10);
    *end = 0;
    float value = 0;
    ASSERT_EQ(std::from_chars(decimal, end, value).ec, std::errc()) << decimal;
    char text[kMostExchangeSingleBytes];
    const char* quick = WriteWholeCentsSingle(text, value);
    ASSERT_NE(quick, nullptr) << decimal;
    // Compared without strings, as there are many.
    char general[kMostExchangeSingleBytes];
    const char* general_end = std::to_chars(general, general + sizeof general, value, std::chars_format::fixed).ptr;
    if (std::string_view(text, static_cast<std::size_t>(quick - text)) !=
        std::string_view(general, static_cast<std::size_t>(general_end - general))) {
      ASSERT_EQ(WholeCents(value), General(value)) << decimal;
    }
    // The sign and the singles beside it only for a part of the cents, so that the
    // test stays quick; every 7th still reaches all the cents' last digits.
    if (cents % 7 != 0 && cents > 100'000) continue;
    for (float near : {-value, std::nextafter(value, 0.0F), std::nextafter(value, 1e9F)}) {
      const std::string quick_text = WholeCents(near);
      if (quick_text != "(none)") {
        ASSERT_EQ(quick_text, General(near)) << near;
      }
    }
  }
}

TEST(CsvNumberTest, WholeCentsLeaveEveryOtherSingleToTheGeneralConversion) {
  auto check = [](float value) {
    if (!std::isfinite(value)) return;
    const std::string quick = WholeCents(value);
    if (quick != "(none)") {
      ASSERT_EQ(quick, General(value)) << value;
    }
    ASSERT_EQ(Text(value), General(value)) << value;
  };
  struct Case {
    float value;
    const char* text;
  } cases[] = {
      {0.01F, "0.01"},           {-0.01F, "-0.01"},         {0.0F, "0"},
      {-0.0F, "-0"},             {0.5F, "0.5"},             {131071.99F, "131071.99"},
      {-131071.99F, "-131071.99"}, {65536.01F, "65536.01"}, {25.0F, "25"},
      {0.1F, "0.1"},             {19.99F, "19.99"},         {87.5F, "87.5"},
      {0.005F, "(none)"},        {0.015F, "(none)"},        {1e-7F, "(none)"},
      {1.001F, "(none)"},        {131072.0F, "(none)"},     {131072.5F, "(none)"},
      {-131072.0F, "(none)"},    {1e30F, "(none)"},         {std::numeric_limits<float>::denorm_min(), "(none)"},
      {std::numeric_limits<float>::infinity(), "(none)"},
      {-std::numeric_limits<float>::infinity(), "(none)"},
      {std::numeric_limits<float>::quiet_NaN(), "(none)"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(WholeCents(c.value), c.text) << c.value;
    check(c.value);
  }
  // Random singles of every size, and random ones below 2^17.
  std::mt19937 random(1999);
  for (int round = 0; round < 300'000; ++round) {
    check(std::bit_cast<float>(static_cast<std::uint32_t>(random())));
    check(std::uniform_real_distribution<float>(-140000.0F, 140000.0F)(random));
  }
}

TEST(CsvNumberTest, ShortWholeNumbersReadAsTheGeneralConversionReadsThem) {
  // Up to seven digits, with a sign or leading zeros, the digits give the number;
  // the general conversion is the reference.
  auto check = [](const std::string& text) { ExpectReadAsTheGeneralConversionReadsIt(ReadShortWholeNumber, text); };
  for (std::int32_t whole = 0; whole < 10'000'000; whole += whole < 1'000'000 ? 1 : 7) {
    const std::string digits = std::to_string(whole);
    check(digits);
    check("-" + digits);
    check("+" + digits);
  }
  for (const char* text : {"0", "-0", "+0", "0000000", "-0000000", "0012345", "9999999", "-9999999"}) check(text);
  // Any other text takes the general way.
  for (const char* text : {"", "-", "+", "12345678", "-12345678", "1.0", "1e3", "+-1", "--1", " 1", "1 ", "0x1",
                           "١", "NaN"}) {
    float value = 1234.5F;
    EXPECT_FALSE(ReadShortWholeNumber(text, value)) << text;
    EXPECT_EQ(value, 1234.5F) << text;
  }
}

TEST(CsvNumberTest, ShortDecimalsReadAsTheGeneralConversionReadsThem) {
  // Up to seven digits around one point: N / 10^k in a double, rounded to a single,
  // is what the general conversion gives; it is the reference.
  auto check = [](const std::string& text) { ExpectReadAsTheGeneralConversionReadsIt(ReadShortDecimal, text); };
  // The digits with the point at each place: every number of up to five digits,
  // and numbers of six and seven digits at random.
  std::mt19937 random(107);
  auto with_points = [&](const std::string& digits) {
    for (std::size_t point = 0; point <= digits.size(); ++point) {
      const std::string text = digits.substr(0, point) + "." + digits.substr(point);
      check(text);
      if (point % 2 == 0) check("-" + text);
      if (point % 3 == 0) check("+" + text);
    }
  };
  for (std::uint32_t whole = 0; whole < 100'000; ++whole) with_points(std::to_string(whole));
  for (int round = 0; round < 30'000; ++round) {
    std::string digits = std::to_string(random() % 10'000'000);
    if (digits.size() < 7 && round % 2 == 0) digits.insert(0, 7 - digits.size(), '0');
    with_points(digits);
  }
  for (const char* text : {"0.0", "-0.0", "-.0", "-0.", ".5", "5.", ".0000001", "9999999.", "-999999.9", "33.33"}) {
    check(text);
  }
  // Any other text takes the general way.
  for (const char* text : {"", ".", "-.", "+.", "1", "12345678.", "0.0000001", "1234.5678", "1.2.3", "1..2", "1e3", "1.5e3",
                           " 1.5", "1.5 ", "-+1.5", "1,5", "NaN"}) {
    float value = 1234.5F;
    EXPECT_FALSE(ReadShortDecimal(text, value)) << text;
    EXPECT_EQ(value, 1234.5F) << text;
  }
}

TEST(CsvNumberTest, EveryFiniteSingleReadsBackToTheSameBits) {
  std::mt19937 random(118);
  for (int round = 0; round < 200000; ++round) {
    auto value = std::bit_cast<float>(static_cast<std::uint32_t>(random()));
    if (!std::isfinite(value)) continue;
    std::string text = Text(value);
    ASSERT_EQ(text.find_first_of("eE"), std::string::npos) << text;
    NumberReading reading = ReadExchangeSingle(text);
    ASSERT_EQ(reading.fault, NumberFault::None) << text;
    ASSERT_EQ(Bits(reading.value), Bits(value)) << text;
  }
}

TEST(CsvNumberTest, FormsThatRead) {
  struct Case {
    const char* text;
    float value;
  } cases[] = {
      {"", 0.0F},          {"   ", 0.0F},        {"25", 25.0F},        {" 19.99 ", 19.99F},
      {"\t7\t", 7.0F},     {"+3", 3.0F},         {"-.5", -0.5F},       {"5.", 5.0F},
      {"1e-7", 1e-7F},     {"3.4028235E+38", 3.4028235e38F},           {"1E3", 1000.0F},
      {"0012.50", 12.5F},  {"16777217", 16777216.0F},                  {"16777219", 16777220.0F},
      {"0.1000000000000000055511151231257827", 0.1F},
      {"1e-45", std::numeric_limits<float>::denorm_min()},
      {"0e999999", 0.0F},  {"-0.0", -0.0F},
      {"infinity", std::numeric_limits<float>::infinity()},
      {"+INFINITY", std::numeric_limits<float>::infinity()},
  };
  for (const Case& c : cases) {
    NumberReading reading = ReadExchangeSingle(c.text);
    ASSERT_EQ(reading.fault, NumberFault::None) << c.text;
    EXPECT_EQ(Bits(reading.value), Bits(c.value)) << c.text;
  }
  EXPECT_TRUE(std::isnan(ReadExchangeSingle("nan").value));
}

TEST(CsvNumberTest, FormsThatDoNot) {
  struct Case {
    const char* text;
    NumberFault fault;
  } cases[] = {
      {"abc", NumberFault::NotANumber},       {"1,5", NumberFault::NotANumber},
      {"$19.99", NumberFault::NotANumber},    {"0x10", NumberFault::NotANumber},
      {"&H10", NumberFault::NotANumber},      {"1 000", NumberFault::NotANumber},
      {".", NumberFault::NotANumber},         {"-", NumberFault::NotANumber},
      {"1e", NumberFault::NotANumber},        {"1e+", NumberFault::NotANumber},
      {"1.2.3", NumberFault::NotANumber},     {"12!", NumberFault::NotANumber},
      {"1D5", NumberFault::NotANumber},       {"inf", NumberFault::NotANumber},
      {"-NaN", NumberFault::NotANumber},      {"NaN(1)", NumberFault::NotANumber},
      {"++1", NumberFault::NotANumber},       {"19.99 USD", NumberFault::NotANumber},
      {"1e39", NumberFault::OutOfRange},      {"-1e39", NumberFault::OutOfRange},
      {"3.4028236e38", NumberFault::OutOfRange},  // rounds to infinity
      {"1e-50", NumberFault::OutOfRange},     // would be stored as 0
      {"1e99999999999999999999", NumberFault::OutOfRange},
  };
  for (const Case& c : cases) EXPECT_EQ(ReadExchangeSingle(c.text).fault, c.fault) << c.text;
}

}  // namespace
}  // namespace velmarik
