#include "console/cp437.hpp"

#include <gtest/gtest.h>

#include <string>
#include <utility>

namespace velmarik {
namespace {

TEST(Cp437Test, GlyphsOfTheFrameAndTheControlCodes) {
  struct Case {
    // An int, so that a failure prints the code as a number; a std::uint8_t would be streamed as a
    // character.
    int code;
    char32_t character;
  };
  const Case cases[] = {
      {201, 0x2554}, {205, 0x2550}, {187, 0x2557}, {186, 0x2551}, {200, 0x255A},
      {188, 0x255D}, {1, 0x263A},   {2, 0x263B},   {3, 0x2665},   {27, 0x2190},
      {127, 0x2302}, {0, 0x0020},   {32, 0x0020},  {65, 0x0041},  {130, 0x00E9},
      {225, 0x00DF}, {255, 0x00A0}, {219, 0x2588}, {176, 0x2591}, {13, 0x266A},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Cp437ToUnicode(static_cast<std::uint8_t>(c.code)), c.character) << c.code;
  }
}

TEST(Cp437Test, Utf8BytesOfTheGlyphs) {
  EXPECT_EQ(Cp437Utf8(201), "\xe2\x95\x94");
  EXPECT_EQ(Cp437Utf8(130), "\xc3\xa9");
  EXPECT_EQ(Cp437Utf8('A'), "A");
  EXPECT_EQ(Cp437Utf8(0), " ");
  // The counter is an int because a std::uint8_t would wrap from 255 to 0 and never end the loop.
  for (int code = 0; code < 256; ++code) {
    std::string_view bytes = Cp437Utf8(static_cast<std::uint8_t>(code));
    EXPECT_EQ(DecodeUtf8(bytes), Cp437ToUnicode(static_cast<std::uint8_t>(code))) << code;
    // Without the cast, a lead byte such as 0xE2 is negative where char is signed, and would fail
    // the comparison.
    EXPECT_GE(static_cast<unsigned char>(bytes[0]), 32u) << "code " << code << " sends a control byte";
    EXPECT_NE(static_cast<unsigned char>(bytes[0]), 127u) << code;
  }
}

TEST(Cp437Test, ReverseLookupFindsEveryCode) {
  // Starts at 1 because codes 0 and 32 both show a blank, and the lookup answers 32 for it.
  for (int code = 1; code < 256; ++code) {
    EXPECT_EQ(UnicodeToCp437(Cp437ToUnicode(static_cast<std::uint8_t>(code))), code) << code;
  }
  EXPECT_EQ(UnicodeToCp437(U' '), 32);
  EXPECT_EQ(UnicodeToCp437(0x03B2), 225);  // Greek beta for the sharp s
  EXPECT_EQ(UnicodeToCp437(0x03BC), 230);  // Greek mu for the micro sign
  EXPECT_EQ(UnicodeToCp437(0x20AC), std::nullopt);  // the euro sign
  EXPECT_EQ(UnicodeToCp437(0x1F600), std::nullopt);
}

TEST(Cp437Test, LineDrawingLetters) {
  struct Case {
    int code;
    // Single and double lines share a letter, as 218 and 201 do with 'l'; '\0' means that the code
    // has none.
    char letter;
  };
  const Case cases[] = {
      {201, 'l'}, {187, 'k'}, {200, 'm'}, {188, 'j'}, {205, 'q'}, {186, 'x'},
      {218, 'l'}, {191, 'k'}, {192, 'm'}, {217, 'j'}, {196, 'q'}, {179, 'x'},
      {195, 't'}, {180, 'u'}, {194, 'w'}, {193, 'v'}, {197, 'n'}, {206, 'n'},
      {177, 'a'}, {219, '0'}, {248, 'f'}, {'A', '\0'}, {130, '\0'}, {220, '\0'},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Cp437LineDrawingLetter(static_cast<std::uint8_t>(c.code)), c.letter) << c.code;
  }
}

TEST(Cp437Test, AsciiStandIns) {
  struct Case {
    int code;
    char ascii;
  };
  const Case cases[] = {
      {'A', 'A'}, {'~', '~'}, {201, '+'}, {205, '-'}, {186, '|'}, {196, '-'}, {179, '|'},
      {130, 'e'}, {154, 'U'}, {0, ' '},   {255, ' '}, {27, '<'},  {26, '>'},  {219, '#'},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Cp437Ascii(static_cast<std::uint8_t>(c.code)), c.ascii) << c.code;
  }
  for (int code = 0; code < 256; ++code) {
    char ascii = Cp437Ascii(static_cast<std::uint8_t>(code));
    // Both bounds are needed: a byte above 127 fails the first where char is signed and the second
    // where it is not.
    EXPECT_TRUE(ascii >= 32 && ascii < 127) << code;
  }
}

TEST(Cp437Test, DecodeUtf8) {
  struct Case {
    std::string bytes;
    // A value only when the bytes are exactly one well-formed character: C3 A9 gives (3 << 6) |
    // 0x29 = 0xE9, while ED A0 80 would give the surrogate 0xD800 and F4 90 80 80 would give
    // 0x110000.
    std::optional<char32_t> character;
  };
  const Case cases[] = {
      {"A", U'A'},
      {"\xc3\xa9", 0x00E9},
      {"\xe2\x95\x94", 0x2554},
      {"\xf0\x9f\x98\x80", 0x1F600},
      {"", std::nullopt},
      {"\xc3", std::nullopt},            // unfinished
      {"\xc3\xa9x", std::nullopt},       // more than one character
      {"\xc0\x80", std::nullopt},        // overlong
      {"\xe0\x80\xaf", std::nullopt},    // overlong
      {"\xed\xa0\x80", std::nullopt},    // a surrogate
      {"\xf4\x90\x80\x80", std::nullopt},  // past the last code point
      {"\x80", std::nullopt},
      {"\xc3(", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(DecodeUtf8(c.bytes), c.character) << c.bytes;
}

TEST(Cp437Test, EncodeUtf8AtTheEdgesOfEachLength) {
  // Each row holds the first and last character of one length, so 0x7F takes one byte and 0x80
  // two. The zero byte needs the counted constructor, since a literal would end at it and give an
  // empty string.
  const std::pair<char32_t, std::string> cases[] = {
      {0x0000, std::string(1, '\0')}, {0x007F, "\x7f"},
      {0x0080, "\xc2\x80"},           {0x07FF, "\xdf\xbf"},
      {0x0800, "\xe0\xa0\x80"},       {0xFFFF, "\xef\xbf\xbf"},
      {0x10000, "\xf0\x90\x80\x80"},  {0x10FFFF, "\xf4\x8f\xbf\xbf"},
  };
  for (const auto& [character, bytes] : cases) {
    EXPECT_EQ(EncodeUtf8(character), bytes) << static_cast<unsigned>(character);
    EXPECT_EQ(DecodeUtf8(bytes), character) << static_cast<unsigned>(character);
  }
}

}  // namespace
}  // namespace velmarik
