#include "console/cp437.hpp"

#include <array>
#include <string>

namespace velmarik {

namespace {

// The glyph of every code. Code 0 is a blank: an empty cell must not look like a
// character on the terminal.
constexpr std::array<char32_t, 256> kUnicode = {
    0x0020, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022,  // 0-7
    0x25D8, 0x25CB, 0x25D9, 0x2642, 0x2640, 0x266A, 0x266B, 0x263C,  // 8-15
    0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8,  // 16-23
    0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC,  // 24-31
    0x0020, 0x0021, 0x0022, 0x0023, 0x0024, 0x0025, 0x0026, 0x0027,  // 32-39
    0x0028, 0x0029, 0x002A, 0x002B, 0x002C, 0x002D, 0x002E, 0x002F,  // 40-47
    0x0030, 0x0031, 0x0032, 0x0033, 0x0034, 0x0035, 0x0036, 0x0037,  // 48-55
    0x0038, 0x0039, 0x003A, 0x003B, 0x003C, 0x003D, 0x003E, 0x003F,  // 56-63
    0x0040, 0x0041, 0x0042, 0x0043, 0x0044, 0x0045, 0x0046, 0x0047,  // 64-71
    0x0048, 0x0049, 0x004A, 0x004B, 0x004C, 0x004D, 0x004E, 0x004F,  // 72-79
    0x0050, 0x0051, 0x0052, 0x0053, 0x0054, 0x0055, 0x0056, 0x0057,  // 80-87
    0x0058, 0x0059, 0x005A, 0x005B, 0x005C, 0x005D, 0x005E, 0x005F,  // 88-95
    0x0060, 0x0061, 0x0062, 0x0063, 0x0064, 0x0065, 0x0066, 0x0067,  // 96-103
    0x0068, 0x0069, 0x006A, 0x006B, 0x006C, 0x006D, 0x006E, 0x006F,  // 104-111
    0x0070, 0x0071, 0x0072, 0x0073, 0x0074, 0x0075, 0x0076, 0x0077,  // 112-119
    0x0078, 0x0079, 0x007A, 0x007B, 0x007C, 0x007D, 0x007E, 0x2302,  // 120-127
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,  // 128-135
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,  // 136-143
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,  // 144-151
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,  // 152-159
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,  // 160-167
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,  // 168-175
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,  // 176-183
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,  // 184-191
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,  // 192-199
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,  // 200-207
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,  // 208-215
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,  // 216-223
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,  // 224-231
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,  // 232-239
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,  // 240-247
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,  // 248-255
};

// Characters that people type for a code whose table glyph is a look-alike: Greek
// beta for the sharp s, Greek mu for the micro sign, and so on.
struct Alias {
  char32_t character;
  std::uint8_t code;
};
// Consulted only after the glyph table has no match, so an alias cannot override a glyph. The
// mapping is one way: code 225 is still shown as U+00DF, though U+03B2 is accepted for it.
constexpr Alias kAliases[] = {
    {0x03B2, 225}, {0x03BC, 230}, {0x2126, 234}, {0x2211, 228},
    {0x2205, 237}, {0x2208, 238}, {0x00A6, 179},
};

// Line-drawing letters for codes 176 to 223, the box-drawing and block range.
constexpr std::string_view kBoxLetters =
    "haaxuuukkuxkjjjk"   // 176-191
    "mvwtqnttmlvwtqnv"   // 192-207
    "vwwmmllnnjl0    ";  // 208-223

// ASCII stand-ins for codes 128 to 255.
constexpr std::string_view kHighAscii =
    "CueaaaaceeeiiiAA"   // 128-143
    "EaAooouuyOUcLYPf"   // 144-159
    "aiounNao?--?" "?!<>"   // 160-175
    "###|++++++|+++++"   // 176-191
    "++++-++++++++-++"   // 192-207
    "+++++++++++#####"   // 208-223
    "aBGpSsutFTOdifen"   // 224-239
    "=?><?" "?/~o..vn2# ";  // 240-255

// ASCII stand-ins for codes 0 to 31 and 127.
constexpr std::string_view kLowAscii =
    " oo*****#o#?" "???*"   // 0-15
    "><|!?" "?-|^v><?-^v";  // 16-31

// Encodes all 256 glyphs on the first call and keeps them until the program ends, so later calls
// cost only an index.
const std::array<std::string, 256>& Utf8Table() {
  static const std::array<std::string, 256> table = [] {
    std::array<std::string, 256> built;
    for (int code = 0; code < 256; ++code) built[code] = EncodeUtf8(kUnicode[code]);
    return built;
  }();
  return table;
}

}  // namespace

char32_t Cp437ToUnicode(std::uint8_t code) { return kUnicode[code]; }

// The view points into the static table, so it stays valid after the call and the caller owns
// nothing.
std::string_view Cp437Utf8(std::uint8_t code) { return Utf8Table()[code]; }

// Returns the lowest code from 1 up whose glyph matches, then tries the aliases, and gives nullopt
// when neither has the character. Starting at 0 would turn a typed blank into code 0.
std::optional<std::uint8_t> UnicodeToCp437(char32_t character) {
  // Code 0 shares the blank's glyph; a typed blank is code 32.
  for (int code = 1; code < 256; ++code) {
    if (kUnicode[code] == character) return static_cast<std::uint8_t>(code);
  }
  for (const Alias& alias : kAliases) {
    if (alias.character == character) return alias.code;
  }
  return std::nullopt;
}

// Gives the letter that draws the code's shape in the terminal's line-drawing character set, or
// '\0' when there is none and the caller needs another form. Double lines share the letters of
// single ones: codes 196 and 205 both give 'q'.
char Cp437LineDrawingLetter(std::uint8_t code) {
  if (code >= 176 && code <= 223) {
    char letter = kBoxLetters[code - 176];
    // A blank in the table marks a code without a letter, as for 220 to 223, and must not be
    // returned as if it were one.
    return letter == ' ' ? '\0' : letter;
  }
  switch (code) {
    case 4: return '`';    // diamond
    case 7: return '~';    // bullet
    case 24: return '-';   // arrow up
    case 25: return '.';   // arrow down
    case 26: return '+';   // arrow right
    case 27: return ',';   // arrow left
    case 156: return '}';  // pound sign
    case 227: return '{';  // pi
    case 241: return 'g';  // plus or minus
    case 242: return 'z';  // greater than or equal
    case 243: return 'y';  // less than or equal
    case 248: return 'f';  // degree
    case 249: return '~';  // bullet operator
    case 250: return '~';  // middle dot
    default: return '\0';
  }
}

// Every code gets some printable character. The order of the tests keeps each index within its 32
// or 128 entries; 127 is answered by itself because the low table ends at 31. Code 130, for
// example, reads entry 2 of the high table, 'e'.
char Cp437Ascii(std::uint8_t code) {
  if (code >= 32 && code < 127) return static_cast<char>(code);
  if (code < 32) return kLowAscii[code];
  if (code == 127) return '^';
  return kHighAscii[code - 128];
}

// Writes the shortest UTF-8 form, one to four bytes. Surrogates and values past 0x10FFFF are not
// checked for here; the glyph table holds neither.
std::string EncodeUtf8(char32_t character) {
  std::string bytes;
  if (character < 0x80) {
    bytes += static_cast<char>(character);
  } else if (character < 0x800) {
    bytes += static_cast<char>(0xC0 | (character >> 6));
    bytes += static_cast<char>(0x80 | (character & 0x3F));
  } else if (character < 0x10000) {
    // The top bits go into the lead byte and six bits into each byte after it: U+2500 becomes E2
    // 94 80.
    bytes += static_cast<char>(0xE0 | (character >> 12));
    bytes += static_cast<char>(0x80 | ((character >> 6) & 0x3F));
    bytes += static_cast<char>(0x80 | (character & 0x3F));
  } else {
    bytes += static_cast<char>(0xF0 | (character >> 18));
    bytes += static_cast<char>(0x80 | ((character >> 12) & 0x3F));
    bytes += static_cast<char>(0x80 | ((character >> 6) & 0x3F));
    bytes += static_cast<char>(0x80 | (character & 0x3F));
  }
  return bytes;
}

// The length counts the lead byte itself. Zero covers ASCII as well as bytes that cannot start a
// sequence, so a caller has to tell these apart. C0 and C1 could only begin overlong forms, and F5
// and above only values past 0x10FFFF.
std::size_t Utf8SequenceLength(unsigned char lead) {
  if (lead >= 0xC2 && lead <= 0xDF) return 2;
  if (lead >= 0xE0 && lead <= 0xEF) return 3;
  if (lead >= 0xF0 && lead <= 0xF4) return 4;
  return 0;
}

// Decodes a view that holds exactly one character; empty, truncated or longer input gives nullopt.
std::optional<char32_t> DecodeUtf8(std::string_view bytes) {
  if (bytes.empty()) return std::nullopt;
  auto lead = static_cast<unsigned char>(bytes[0]);
  std::size_t length;
  char32_t character;
  // The lowest value that needs this many bytes. E0 80 AF adds up to 0x2F, below 0x800, and is
  // refused as overlong.
  char32_t smallest;
  if (lead < 0x80) {
    length = 1, character = lead, smallest = 0;
  } else if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2, character = lead & 0x1F, smallest = 0x80;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3, character = lead & 0x0F, smallest = 0x800;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4, character = lead & 0x07, smallest = 0x10000;
  } else {
    return std::nullopt;
  }
  if (bytes.size() != length) return std::nullopt;
  for (std::size_t i = 1; i < length; ++i) {
    auto next = static_cast<unsigned char>(bytes[i]);
    if ((next & 0xC0) != 0x80) return std::nullopt;
    // Each following byte adds six bits: C3 A9 starts as 3 and becomes 0xE9.
    character = (character << 6) | (next & 0x3F);
  }
  // Overlong forms, surrogates and values past the last code point are not characters.
  if (character < smallest || character > 0x10FFFF) return std::nullopt;
  // ED A0 80 passes the byte checks above but comes to 0xD800, so surrogates need a test of their
  // own.
  if (character >= 0xD800 && character <= 0xDFFF) return std::nullopt;
  return character;
}

}  // namespace velmarik
