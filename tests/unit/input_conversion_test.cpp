#include "console/input_conversion.hpp"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <string>

namespace velmarik {
namespace {

constexpr ConversionStatus kOk = ConversionStatus::Ok;
constexpr ConversionStatus kInvalid = ConversionStatus::Invalid;
constexpr ConversionStatus kOverflow = ConversionStatus::Overflow;
constexpr ConversionStatus kMismatch = ConversionStatus::TypeMismatch;

TEST(InputConversion, TextItems) {
  struct Case {
    std::string line;
    ConversionStatus status;
    std::string item;
  } cases[] = {
      {"", kOk, ""},
      {"   ", kOk, ""},
      {"\t \t", kOk, ""},
      {"Smith", kOk, "Smith"},
      {"  Jones  ", kOk, "Jones"},
      {"\tJones", kOk, "Jones"},
      {"a b  c ", kOk, "a b  c"},
      {"abc\t", kOk, "abc\t"},        // a trailing tab stays
      {"abc\t  ", kOk, "abc\t"},      // trailing spaces go, the tab before them stays
      {"Smith, John", kInvalid, ""},  // a comma outside quotes
      {",", kInvalid, ""},
      {"\"Smith, John\"", kOk, "Smith, John"},
      {"  \"  padded  \"  ", kOk, "  padded  "},
      {"\"open quote, to the end ", kOk, "open quote, to the end "},
      {"\"\"", kOk, ""},
      {"\"abc\" x", kInvalid, ""},  // text after the closing quote
      {"\"abc\",", kInvalid, ""},
      {"\"abc\"\t ", kOk, "abc"},
      {"ab\"c", kOk, "ab\"c"},  // a quote inside an unquoted item is a character
      {"\x82\xff", kOk, "\x82\xff"},
  };
  for (const auto& c : cases) {
    Conversion<std::string> result = ConvertText(c.line);
    EXPECT_EQ(result.status, c.status) << '[' << c.line << ']';
    if (c.status == kOk) {
      EXPECT_EQ(result.value, c.item) << '[' << c.line << ']';
    }
  }
}

TEST(InputConversion, IntegerTarget) {
  struct Case {
    const char* line;
    ConversionStatus status;
    std::int16_t value;
  } cases[] = {
      {"", kOk, 0},
      {"   ", kOk, 0},
      {"-", kOk, 0},
      {"+", kOk, 0},
      {".", kOk, 0},
      {"7", kOk, 7},
      {"  42  ", kOk, 42},
      {"\t42", kOk, 42},
      {"+5", kOk, 5},
      {"-17", kOk, -17},
      {"1 000", kOk, 1000},
      {"- 1 2", kOk, -12},
      {"12abc", kInvalid, 0},
      {"abc", kInvalid, 0},
      {"12,5", kInvalid, 0},
      {"1.2.3", kInvalid, 0},
      {"E5", kInvalid, 0},  // a letter without a digit before it is a word
      {"1e2", kOk, 100},
      {"1E2", kOk, 100},
      {"1d2", kOk, 100},
      {"1 e 2", kOk, 100},
      {"15e-1", kOk, 2},  // 1.5 rounds to the even 2
      {"1e", kOk, 1},     // an exponent letter without digits is exponent 0
      {"1e+", kOk, 1},
      {"-32768", kOk, -32768},
      {"32767", kOk, 32767},
      {"32768", kOverflow, 0},
      {"-32769", kOverflow, 0},
      {"32767.4", kOk, 32767},
      {"32767.5", kOverflow, 0},
      {"-32768.5", kOk, -32768},  // the half goes to the even -32768
      {"2.5", kOk, 2},
      {"3.5", kOk, 4},
      {"-2.5", kOk, -2},
      {"0.5", kOk, 0},
      {"1.5", kOk, 2},
      {".49", kOk, 0},
      {"5%", kOk, 5},
      {"5 %", kOk, 5},
      {"-32768%", kOk, -32768},
      {"5.5%", kMismatch, 0},
      {"5.0%", kMismatch, 0},
      {"5e0%", kMismatch, 0},
      {"40000%", kMismatch, 0},
      {"5!", kOk, 5},
      {"5.5#", kOk, 6},
      {"5&", kOk, 5},
      {"2147483647&", kOverflow, 0},  // the mark allows it, the integer target does not
      {"2147483648&", kMismatch, 0},
      {"5%x", kInvalid, 0},
      {"5.5%x", kMismatch, 0},  // the mark is checked before the rest of the line
      {"5%%", kInvalid, 0},
      {"&HFFFF", kOk, -1},
      {"&hffff", kOk, -1},
      {"&H8000", kOk, -32768},
      {"&H7FFF", kOk, 32767},
      {"&H10000", kOverflow, 0},  // beyond 16 bits it keeps its unsigned value
      {"&H", kOk, 0},
      {"&O17", kOk, 15},
      {"&o17", kOk, 15},
      {"&17", kOk, 15},
      {"&177777", kOk, -1},
      {"&18", kInvalid, 0},  // 8 is not an octal digit
      {"&H1 2", kInvalid, 0},  // no blanks inside a hex number
      {"  &H1F  ", kOk, 31},
      {"&HFFFF%", kOk, -1},
      {"&H10000%", kMismatch, 0},
      {"-&H1", kInvalid, 0},
      {"1e400", kOverflow, 0},
      {"1e-400", kOk, 0},
      {"00000000000000000000000000012", kOk, 12},
  };
  for (const auto& c : cases) {
    Conversion<std::int16_t> result = ConvertInteger(c.line);
    EXPECT_EQ(result.status, c.status) << '[' << c.line << ']';
    if (c.status == kOk) {
      EXPECT_EQ(result.value, c.value) << '[' << c.line << ']';
    }
  }
}

TEST(InputConversion, SingleTarget) {
  struct Case {
    const char* line;
    ConversionStatus status;
    float value;
  } cases[] = {
      {"", kOk, 0.0f},
      {"25.5", kOk, 25.5f},
      {"-0.25", kOk, -0.25f},
      {".1", kOk, 0.1f},
      {"0.1", kOk, 0.1f},
      {"1 000.5", kOk, 1000.5f},
      {"3.4E+38", kOk, 3.4e38f},
      {"3.4028235E38", kOk, FLT_MAX},
      {"3.4028235677E38", kOk, FLT_MAX},  // still rounds down to the largest single
      {"3.4028235678E38", kOverflow, 0.0f},  // past halfway to 2^128
      {"1E39", kOverflow, 0.0f},
      {"-1E39", kOverflow, 0.0f},
      {"1E-50", kOk, 0.0f},
      {"1E-40", kOk, 1e-40f},  // a subnormal
      {"1D308", kOverflow, 0.0f},
      {"2.5%", kMismatch, 0.0f},
      {"16777217", kOk, 16777216.0f},  // halfway between two singles: to the even one
      {"16777219", kOk, 16777220.0f},
      {"&HFFFF", kOk, -1.0f},
      {"&H10000", kOk, 65536.0f},
      {"&HFFFFFFFF&", kOk, 4294967296.0f},
      {"1.5x", kInvalid, 0.0f},
      {"1234567890123456789", kOk, 1234567890123456780.0f},
  };
  for (const auto& c : cases) {
    Conversion<float> result = ConvertSingle(c.line);
    EXPECT_EQ(result.status, c.status) << '[' << c.line << ']';
    if (c.status == kOk) {
      EXPECT_EQ(result.value, c.value) << '[' << c.line << ']';
    }
  }
}

TEST(InputConversion, NumberInDoublePrecision) {
  struct Case {
    const char* line;
    ConversionStatus status;
    double value;
  } cases[] = {
      // Digits past the eighteenth only set the magnitude.
      {"1234567890123456789", kOk, 1234567890123456780.0},
      {"0.0000000000000000000123456789012345678999", kOk, 1.23456789012345678e-20},
      {"123456789012345678.9", kOk, 123456789012345678.0},
      {"1.7976931348623157E308", kOverflow, 0},  // the largest double itself
      {"1.79769313486231575E308", kOverflow, 0},  // rounds to the largest double
      {"1.797693134862315E308", kOk, 1.797693134862315e308},
      {"1e-320", kOk, 1e-320},
      {"1e99999999999999", kOverflow, 0},
      {"1e-99999999999999", kOk, 0},
  };
  for (const auto& c : cases) {
    Conversion<double> result = ConvertNumber(c.line);
    EXPECT_EQ(result.status, c.status) << '[' << c.line << ']';
    if (c.status == kOk) {
      EXPECT_EQ(result.value, c.value) << '[' << c.line << ']';
    }
  }
}

}  // namespace
}  // namespace velmarik
