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

#include <algorithm>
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

// The room for the exchanged text of a stored field of `width` bytes: the guard,
// then up to three bytes of UTF-8 for each stored byte, and one byte more, as each
// character is written as a word of four bytes (WriteExchangeText).
constexpr std::size_t MostExchangeTextBytes(std::size_t width) { return 2 + 3 * width; }

// Writes the exchanged text of a stored field (pad blanks included) at `out`, which
// has room for MostExchangeTextBytes(stored.size()) bytes; returns the end. Each byte
// goes through a table of its UTF-8 in one loop, with no branch on the byte: the
// table's word of four bytes is written whole and the end moved past its character.
char* WriteExchangeText(char* out, std::string_view stored, FormulaGuard guard = FormulaGuard::Added);

inline constexpr char kFormulaGuard = '\'';

// Whether a text that begins with `first` gets the formula guard in front: the first
// characters a spreadsheet takes as the start of a formula, and the guard.
constexpr bool NeedsFormulaGuard(char first) {
  return first == '=' || first == '+' || first == '-' || first == '@' || first == kFormulaGuard;
}

// How many of the bytes of a word of printable ASCII (32-126), blanks xor'ed away,
// come up to the last one that is not a blank: the bytes that were blanks are zero,
// so it is the place of the highest byte that is not zero. The word doubled and
// plus one keeps every bit (no byte of it is over 127) and is never zero, so its
// highest bit is found without a test: bit 0 when the word is zero, for a length of
// 0, else one past the highest bit of the word.
inline std::size_t DoubledTextLength(std::uint64_t doubled_plus_one) {
  static_assert(std::endian::native == std::endian::little, "the last byte is the highest");
  const auto highest = static_cast<unsigned>(63 ^ std::countl_zero(doubled_plus_one));
  return (highest + 7) / 8;
}
inline std::size_t WordTextLength(std::uint64_t unblanked) { return DoubledTextLength((unblanked << 1) | 1); }

inline constexpr std::uint64_t kBlankWord = 0x2020202020202020;

// The length of a stored field of N bytes of printable ASCII (32-126) without its
// trailing blanks (code 32), the same as looking for its last byte that is not a
// blank one byte at a time, but a word of eight bytes at a time and without a
// branch. A field of fewer than eight bytes is read as the word that begins with it:
// `stored` is followed by 8 - N bytes that can be read (any bytes, not looked at).
// Inline, so that a row of thirteen fields makes no calls for them.
template <std::size_t N>
inline std::size_t UnpaddedLength(const char* stored) {
  static_assert(N > 0);
  std::uint64_t word;
  std::memcpy(&word, stored, 8);
  if constexpr (N < 8) {
    // Doubled first, so that the plus one comes with the exclusive or and the mask.
    constexpr std::uint64_t kFieldBits = (std::uint64_t{1} << (8 * N)) - 1;
    return DoubledTextLength(((word << 1) ^ ((kBlankWord << 1) | 1)) & ((kFieldBits << 1) | 1));
  } else {
    // The words from the start, the last one ending with the field: the field ends
    // in the last word that holds text, as far as its text goes.
    std::size_t length = WordTextLength(word ^ kBlankWord);
    auto later = [&](std::size_t at) {
      std::memcpy(&word, stored + at, 8);
      const std::uint64_t unblanked = word ^ kBlankWord;
      // A product and a maximum, not a choice, so that no branch depends on the text.
      length = std::max(length, (at + WordTextLength(unblanked)) * (unblanked != 0));
    };
    for (std::size_t at = 8; at + 8 <= N; at += 8) later(at);
    // The bytes after the whole words: one byte alone, more as the word that ends
    // with the field.
    if constexpr (N % 8 == 1) {
      length = std::max(length, N * (stored[N - 1] != ' '));
    } else if constexpr (N % 8 != 0) {
      later(N - 8);
    }
    return length;
  }
}

// The most bytes that WritePrintableExchangeText<N> writes: the guard and the field,
// a field shorter than a word as the whole word.
constexpr std::size_t MostPrintableTextBytes(std::size_t width) { return 1 + (width < 8 ? 8 : width); }

// WriteExchangeText for a stored field of N bytes that are all printable ASCII
// (32-126): the field is copied whole and the end put after its last byte that is
// not a blank. `out` has room for MostPrintableTextBytes(N) bytes, and a field of
// fewer than eight bytes is followed by bytes that can be read (UnpaddedLength). With
// FormulaGuard::None the text gets no guard: for a caller that knows the field's
// first byte needs none.
template <std::size_t N, FormulaGuard guard = FormulaGuard::Added>
char* WritePrintableExchangeText(char* out, const char* stored) {
  const std::size_t length = UnpaddedLength<N>(stored);
  if constexpr (guard == FormulaGuard::Added) {
    *out = kFormulaGuard;
    out += length > 0 && NeedsFormulaGuard(stored[0]) ? 1 : 0;
  }
  std::memcpy(out, stored, N < 8 ? 8 : N);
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

// Whether every byte of `text` is printable ASCII (32-126). The same as looking at
// each byte, but eight or four bytes at a time: a word holds a byte below 32 when
// taking 32 from each of its bytes borrows, and one above 126 when adding 1 carries
// into a top bit or a top bit is set. A text that fills no whole word is read as
// words that overlap, and one of one to three bytes as its first, middle and last.
inline bool IsPrintableAsciiText(std::string_view text);

// IsPrintableAsciiText one byte at a time; the same answer for every text.
bool IsPrintableAsciiTextByByte(std::string_view text);

// Copies `text` to `out` when IsPrintableAsciiText(text), looking at the bytes as
// the words that IsPrintableAsciiText reads and writing those words; false
// otherwise, with the bytes of `out` up to the size of the text unspecified. Never
// writes past them.
inline bool CopyPrintableAsciiText(std::string_view text, char* out);

// CopyPrintableAsciiText by IsPrintableAsciiTextByByte and a copy.
bool CopyPrintableAsciiTextByByte(std::string_view text, char* out);

namespace detail {

// Whether a word holds a byte outside 32-126: a byte below 32 wraps to a top bit
// when 32 is taken from it, one of 127 gets a top bit when 1 is added, and the
// bytes above have one. Exact for whether there is one, though a borrow or a carry
// may mark the byte after it too; without them each byte stands alone.
template <typename Word>
constexpr bool HoldsUnprintable(Word word) {
  constexpr Word kOnes = static_cast<Word>(~Word{0} / 255);
  constexpr Word kTops = static_cast<Word>(kOnes * 0x80);
  return (((word - kOnes * 32) | (word + kOnes) | word) & kTops) != 0;
}

template <typename Word>
inline Word WordAt(const char* bytes) {
  Word word;
  std::memcpy(&word, bytes, sizeof word);
  return word;
}

template <typename Word>
inline void PutWord(char* bytes, Word word) {
  std::memcpy(bytes, &word, sizeof word);
}

}  // namespace detail

inline bool IsPrintableAsciiText(std::string_view text) {
  const char* const bytes = text.data();
  const std::size_t size = text.size();
  if (size >= 8) {
    for (std::size_t at = 0; at + 8 <= size; at += 8) {
      if (detail::HoldsUnprintable(detail::WordAt<std::uint64_t>(bytes + at))) return false;
    }
    return !detail::HoldsUnprintable(detail::WordAt<std::uint64_t>(bytes + size - 8));
  }
  if (size >= 4) {
    return !detail::HoldsUnprintable(detail::WordAt<std::uint32_t>(bytes)) &&
           !detail::HoldsUnprintable(detail::WordAt<std::uint32_t>(bytes + size - 4));
  }
  if (size == 0) return true;
  // The first, middle and last byte cover one to three; a blank fills the word.
  const auto byte = [&](std::size_t at) { return static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at])); };
  return !detail::HoldsUnprintable(byte(0) | byte(size / 2) << 8 | byte(size - 1) << 16 | std::uint32_t{' '} << 24);
}


// Fills the `width` bytes of `field` from exchanged text, padded with blanks. Blanks
// past the width are pad and fit; anything else there makes the text too long.
// `field` is unspecified after a fault. A text of printable ASCII only, as most are,
// is copied whole; any other goes through ReadExchangeTextByCharacter.
TextReading ReadExchangeText(std::string_view text, char* field, std::size_t width);

// ReadExchangeText one character at a time, for any text; the same reading and the
// same field.
TextReading ReadExchangeTextByCharacter(std::string_view text, char* field, std::size_t width);

inline bool CopyPrintableAsciiText(std::string_view text, char* out) {
  const char* const bytes = text.data();
  const std::size_t size = text.size();
  if (size >= 8) {
    for (std::size_t at = 0; at + 8 <= size; at += 8) {
      const auto word = detail::WordAt<std::uint64_t>(bytes + at);
      if (detail::HoldsUnprintable(word)) return false;
      detail::PutWord(out + at, word);
    }
    const auto last = detail::WordAt<std::uint64_t>(bytes + size - 8);
    if (detail::HoldsUnprintable(last)) return false;
    detail::PutWord(out + size - 8, last);
    return true;
  }
  if (size >= 4) {
    const auto first = detail::WordAt<std::uint32_t>(bytes);
    const auto last = detail::WordAt<std::uint32_t>(bytes + size - 4);
    if (detail::HoldsUnprintable(first) || detail::HoldsUnprintable(last)) return false;
    detail::PutWord(out, first);
    detail::PutWord(out + size - 4, last);
    return true;
  }
  if (size == 0) return true;
  const char a = bytes[0];
  const char b = bytes[size / 2];
  const char c = bytes[size - 1];
  const auto byte = [](char value) { return static_cast<std::uint32_t>(static_cast<unsigned char>(value)); };
  if (detail::HoldsUnprintable(byte(a) | byte(b) << 8 | byte(c) << 16 | std::uint32_t{' '} << 24)) return false;
  out[0] = a;
  out[size / 2] = b;
  out[size - 1] = c;
  return true;
}

}  // namespace velmarik
