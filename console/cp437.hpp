// Code page 437 as the terminal shows it: the Unicode character of each of the 256
// codes (codes 1-31 and 127 as their glyphs, never as control codes), its UTF-8
// bytes, the reverse lookup for typed UTF-8 text, and stand-ins for terminals that
// cannot show Unicode. The UTF-8 encoder and decoder are the program's only ones.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace velmarik {

// The Unicode character that shows code `code`. Code 0 shows as a blank.
char32_t Cp437ToUnicode(std::uint8_t code);

// The UTF-8 bytes of Cp437ToUnicode(code).
std::string_view Cp437Utf8(std::uint8_t code);

// The code whose glyph is `character`, if code page 437 has one. A blank gives 32,
// never 0.
std::optional<std::uint8_t> UnicodeToCp437(char32_t character);

// The letter of the terminal's line-drawing set (the VT100 alternate character set:
// 'q' a horizontal line, 'x' a vertical line, 'l' an upper left corner, ...) that
// stands for a box-drawing or block code, or 0 when the code has none. Double lines
// map to their single-line shapes.
char Cp437LineDrawingLetter(std::uint8_t code);

// A printable ASCII character (32-126) that stands for the code on a terminal that
// shows neither Unicode nor line drawings: the code itself for 32-126, '+', '-', '|'
// for box drawing, a plain letter for an accented one, else '?'.
char Cp437Ascii(std::uint8_t code);

// The UTF-8 bytes of one code point (at most U+10FFFF).
std::string EncodeUtf8(char32_t character);

// The code point that a UTF-8 encoded character carries, for the reverse lookup;
// nothing when `bytes` is not exactly one well-formed UTF-8 character.
std::optional<char32_t> DecodeUtf8(std::string_view bytes);

// The length of the UTF-8 sequence that a byte of 128 or more starts, or 0 for a
// byte that starts none.
std::size_t Utf8SequenceLength(unsigned char lead);

}  // namespace velmarik
