#include "console/ascii_case.hpp"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace velmarik {
namespace {

// The folding is usable where a constant is needed (key tables, name checks).
static_assert(UpperAscii('q') == 'Q' && LowerAscii('Q') == 'q' && InvertAsciiCase('q') == 'Q');
static_assert(SameIgnoringAsciiCase("Utf-8", "uTF-8") && !SameIgnoringAsciiCase("@", "`"));

constexpr std::string_view kCapitals = "ABCDEFGHIJKLMNOPQRSTUVWXYZ";
constexpr std::string_view kSmalls = "abcdefghijklmnopqrstuvwxyz";

// Every one of the 256 codes, through both the unsigned and the plain char forms:
// the 52 letters change as the alphabet pairs them, every other code stays itself.
TEST(AsciiCase, OnlyTheFiftyTwoLettersChange) {
  for (int value = 0; value < 256; ++value) {
    const auto code = static_cast<unsigned char>(value);
    const std::size_t capital = kCapitals.find(static_cast<char>(code));
    const std::size_t small = kSmalls.find(static_cast<char>(code));
    unsigned char upper = code, lower = code;
    if (capital != std::string_view::npos) lower = static_cast<unsigned char>(kSmalls[capital]);
    if (small != std::string_view::npos) upper = static_cast<unsigned char>(kCapitals[small]);
    const unsigned char inverted = small != std::string_view::npos ? upper : lower;
    const bool letter = capital != std::string_view::npos || small != std::string_view::npos;

    EXPECT_EQ(IsAsciiLetter(code), letter) << value;
    EXPECT_EQ(IsAsciiUpper(code), capital != std::string_view::npos) << value;
    EXPECT_EQ(IsAsciiLower(code), small != std::string_view::npos) << value;
    EXPECT_EQ(UpperAscii(code), upper) << value;
    EXPECT_EQ(LowerAscii(code), lower) << value;
    EXPECT_EQ(InvertAsciiCase(code), inverted) << value;
    // A plain char above 127 is negative here; it must come back as the same code.
    const auto plain = static_cast<char>(code);
    EXPECT_EQ(UpperAscii(plain), static_cast<char>(upper)) << value;
    EXPECT_EQ(LowerAscii(plain), static_cast<char>(lower)) << value;
    EXPECT_EQ(InvertAsciiCase(plain), static_cast<char>(inverted)) << value;
  }
}

// The neighbours of the letters, and the code page 437 letters that a locale's
// case rules would pair (a Latin-1 locale pairs 0xE4 with 0xC4).
TEST(AsciiCase, NeighboursAndAccentedLettersStay) {
  struct Case {
    unsigned char code;
    const char* what;
  };
  const Case cases[] = {
      {'@', "before A"},    {'[', "after Z"},        {'`', "before a"},     {'{', "after z"},
      {0x81, "u umlaut"},   {0x9A, "U umlaut"},      {0x84, "a umlaut"},    {0x8E, "A umlaut"},
      {0xA4, "n tilde"},    {0xA5, "N tilde"},       {0xE1, "sharp s, and a with the high bit"},
      {0xC1, "A with the high bit"}, {0xC4, "Latin-1 A umlaut"}, {0xE4, "Latin-1 a umlaut"},
      {0xFF, "the last code"},
  };
  for (const Case& c : cases) {
    EXPECT_FALSE(IsAsciiLetter(c.code)) << c.what;
    EXPECT_EQ(UpperAscii(c.code), c.code) << c.what;
    EXPECT_EQ(LowerAscii(c.code), c.code) << c.what;
    EXPECT_EQ(InvertAsciiCase(c.code), c.code) << c.what;
  }
}

TEST(AsciiCase, WholeTexts) {
  struct Case {
    std::string text;
    std::string upper;
    std::string lower;
  };
  const Case cases[] = {
      {"", "", ""},
      {"Velmarik", "VELMARIK", "velmarik"},
      {"M\x81ller, J\x9A", "M\x81LLER, J\x9A", "m\x81ller, j\x9A"},  // the umlauts stay
      {std::string("a\0Z", 3), std::string("A\0Z", 3), std::string("a\0z", 3)},
      {"UTF-8 @[`{", "UTF-8 @[`{", "utf-8 @[`{"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(UpperAscii(c.text), c.upper) << c.text;
    EXPECT_EQ(LowerAscii(c.text), c.lower) << c.text;
  }
}

TEST(AsciiCase, SameIgnoringAsciiCase) {
  struct Case {
    std::string_view a;
    std::string_view b;
    bool same;
  };
  const Case cases[] = {
      {"", "", true},
      {"cp437", "CP437", true},
      {"Infinity", "iNFINITY", true},
      {"velmarik", "VELMARIK", true},
      {"abc", "abd", false},
      {"abc", "abcd", false},
      {"\x81", "\x9A", false},  // u umlaut and U umlaut are two characters here
      {"@", "`", false},        // 32 apart, but no letters
      {"[", "{", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(SameIgnoringAsciiCase(c.a, c.b), c.same) << c.a << " / " << c.b;
    EXPECT_EQ(SameIgnoringAsciiCase(c.b, c.a), c.same) << c.b << " / " << c.a;
  }
}

}  // namespace
}  // namespace velmarik
