// A text field of a citation as other programs exchange it: UTF-8, each stored byte
// as the code page 437 character the screen shows for it, so that every byte value
// reads back as itself.
//
// - Trailing pad blanks (code 32) are dropped; reading pads the field again.
// - Byte 0, which the screen shows as a blank, is U+2400 (the symbol for null), so
//   that it does not read back as a blank. Codes 1-31 and 127 are their glyphs.
// - A text that begins with "=", "+", "-" or "@" gets an apostrophe in front, so a
//   spreadsheet that opens the file shows it as text and never runs it as a
//   formula; a text that begins with an apostrophe gets a second one. Reading drops
//   one apostrophe in front of those five characters, and only there.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace velmarik {

inline constexpr char32_t kNullSymbol = 0x2400;

// Appends the exchanged text of a stored field (pad blanks included) to `out`.
void AppendExchangeText(std::string& out, std::string_view stored);

enum class TextFault {
  None,
  NotUtf8,        // a byte sequence that is no UTF-8 character
  NotInCodePage,  // a character code page 437 lacks (`character`)
  TooLong,        // more characters than the field holds (`length`)
};

struct TextReading {
  TextFault fault = TextFault::None;
  char32_t character = 0;  // for NotInCodePage
  std::size_t length = 0;  // for TooLong: the characters without trailing blanks
};

// Fills the `width` bytes of `field` from exchanged text, padded with blanks. Blanks
// past the width are pad and fit; anything else there makes the text too long.
// `field` is unspecified after a fault.
TextReading ReadExchangeText(std::string_view text, char* field, std::size_t width);

}  // namespace velmarik
