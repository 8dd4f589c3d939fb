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

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace velmarik {

inline constexpr char32_t kNullSymbol = 0x2400;

// Whether a text that a spreadsheet would run as a formula gets its apostrophe: in a
// CSV it does; in a server's table, which no spreadsheet opens as text, it does not.
enum class FormulaGuard { Added, None };

// The most bytes of the exchanged text of a stored field of `width` bytes: the
// guard, then up to three bytes of UTF-8 for each stored byte.
constexpr std::size_t MostExchangeTextBytes(std::size_t width) { return 1 + 3 * width; }

// Writes the exchanged text of a stored field (pad blanks included) at `out`, which
// has room for MostExchangeTextBytes(stored.size()) bytes; returns the end. Runs of
// printable ASCII are copied whole, every other byte through a table of its UTF-8.
char* WriteExchangeText(char* out, std::string_view stored, FormulaGuard guard = FormulaGuard::Added);

inline constexpr char kFormulaGuard = '\'';

// Whether a text that begins with `first` gets the formula guard in front: the first
// characters a spreadsheet takes as the start of a formula, and the guard.
constexpr bool NeedsFormulaGuard(char first) {
  return first == '=' || first == '+' || first == '-' || first == '@' || first == kFormulaGuard;
}

// The length of a stored field of N bytes without its trailing blanks (code 32).
// The same as looking for the last byte that is not a blank one byte at a time, but
// eight bytes at a time: the bytes of a word that are blanks become zero, and the
// highest byte that is not zero is the last byte of the text.
template <std::size_t N>
std::size_t UnpaddedLength(const char* stored) {
  static_assert(std::endian::native == std::endian::little, "the last byte is the highest");
  constexpr std::uint64_t kBlanks = 0x2020202020202020;
  // The whole words from the end, then the bytes before them.
  for (std::size_t end = N; end >= 8; end -= 8) {
    std::uint64_t word;
    std::memcpy(&word, stored + end - 8, 8);
    if (const std::uint64_t text = word ^ kBlanks) {
      return end - 8 + static_cast<std::size_t>(63 - std::countl_zero(text)) / 8 + 1;
    }
  }
  // The N % 8 bytes before them, read as pieces of 4, 2 and 1 bytes and put
  // together in a register: a copy into a word in memory would wait for its bytes
  // to be stored before the word can be read.
  constexpr std::size_t kRest = N % 8;
  std::uint64_t word = 0;
  std::size_t at = 0;
  if constexpr ((kRest & 4) != 0) {
    std::uint32_t piece;
    std::memcpy(&piece, stored, 4);
    word = piece;
    at = 4;
  }
  if constexpr ((kRest & 2) != 0) {
    std::uint16_t piece;
    std::memcpy(&piece, stored + at, 2);
    word |= static_cast<std::uint64_t>(piece) << (8 * at);
    at += 2;
  }
  if constexpr ((kRest & 1) != 0) {
    word |= static_cast<std::uint64_t>(static_cast<unsigned char>(stored[at])) << (8 * at);
  }
  // Only the kRest bytes read are compared with blanks.
  constexpr std::uint64_t kRestBlanks = kRest == 0 ? 0 : kBlanks >> (8 * (8 - kRest));
  const std::uint64_t text = word ^ kRestBlanks;
  return text == 0 ? 0 : static_cast<std::size_t>(63 - std::countl_zero(text)) / 8 + 1;
}

// WriteExchangeText for a stored field of N bytes that are all printable ASCII
// (32-126): the field is copied whole and the end put after its last byte that is
// not a blank. `out` has room for N + 1 bytes.
template <std::size_t N>
char* WritePrintableExchangeText(char* out, const char* stored) {
  const std::size_t length = UnpaddedLength<N>(stored);
  *out = kFormulaGuard;
  out += length > 0 && NeedsFormulaGuard(stored[0]) ? 1 : 0;
  std::memcpy(out, stored, N);
  return out + length;
}

// Appends the exchanged text of a stored field (pad blanks included) to `out`.
void AppendExchangeText(std::string& out, std::string_view stored, FormulaGuard guard = FormulaGuard::Added);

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
// `field` is unspecified after a fault. A text of printable ASCII only, as most are,
// is copied whole; any other goes through ReadExchangeTextByCharacter.
TextReading ReadExchangeText(std::string_view text, char* field, std::size_t width);

// ReadExchangeText one character at a time, for any text; the same reading and the
// same field.
TextReading ReadExchangeTextByCharacter(std::string_view text, char* field, std::size_t width);

}  // namespace velmarik
