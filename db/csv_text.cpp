/*
 * Converts text fields between their stored form, one code page 437 byte per character padded with
 * blanks, and UTF-8. Writing trims the pad, adds an apostrophe where asked and needed, and sends
 * each byte through a table built on first use. Reading drops that apostrophe, copies printable
 * ASCII whole and decodes other text character by character, then pads or reports a fault. Both
 * readers must agree on every text the fast one accepts.
 */
#include "db/csv_text.hpp"

#include <algorithm>
#include <array>
#include <cstring>
#include <optional>

#include "console/cp437.hpp"

namespace velmarik {

namespace {

bool IsPrintableAscii(char byte) {
  auto code = static_cast<unsigned char>(byte);
  return code >= 32 && code < 127;
}

// The UTF-8 of one code, at most three bytes, and their number: a word of four bytes.
struct ExchangeCharacter {
  char bytes[3];
  std::uint8_t size;
};
// WriteExchangeText copies whole entries, and the spare byte in MostExchangeTextBytes covers just
// one byte past a three-byte character.
static_assert(sizeof(ExchangeCharacter) == 4);

// The UTF-8 bytes of every code, byte 0 as the symbol for null.
const std::array<ExchangeCharacter, 256>& ExchangeCharacters() {
  static const std::array<ExchangeCharacter, 256> table = [] {
    std::array<ExchangeCharacter, 256> built{};
    for (int code = 0; code < 256; ++code) {
      std::string_view text = code == 0 ? std::string_view("\xE2\x90\x80")  // U+2400
                                        : Cp437Utf8(static_cast<std::uint8_t>(code));
      text.copy(built[code].bytes, sizeof built[code].bytes);
      built[code].size = static_cast<std::uint8_t>(text.size());
    }
    return built;
  }();
  return table;
}

// The code of one character of exchanged text.
std::optional<std::uint8_t> CodeOf(char32_t character) {
  if (character == kNullSymbol) return 0;
  return UnicodeToCp437(character);
}

}  // namespace

char* WriteExchangeText(char* out, std::string_view stored, FormulaGuard guard) {
  while (!stored.empty() && stored.back() == ' ') stored.remove_suffix(1);
  // Tested after the trim, so a field of blanks alone has no front byte to look at and writes
  // nothing.
  if (guard == FormulaGuard::Added && !stored.empty() && NeedsFormulaGuard(stored.front())) *out++ = kFormulaGuard;
  const auto& characters = ExchangeCharacters();
  for (char byte : stored) {
    // The size byte too, which the next character or the end leaves behind.
    const ExchangeCharacter& character = characters[static_cast<unsigned char>(byte)];
    std::memcpy(out, &character, sizeof character);
    out += character.size;
  }
  return out;
}

void AppendExchangeText(std::string& out, std::string_view stored, FormulaGuard guard) {
  const std::size_t start = out.size();
  // WriteExchangeText gets a bare pointer and cannot grow the string, so the worst case is made
  // first and cut afterwards: a field "AB  " gets 14 bytes and keeps 2.
  out.resize(start + MostExchangeTextBytes(stored.size()));
  char* end = WriteExchangeText(out.data() + start, stored, guard);
  out.resize(static_cast<std::size_t>(end - out.data()));
}

bool IsPrintableAsciiTextByByte(std::string_view text) {
  return std::all_of(text.begin(), text.end(), IsPrintableAscii);
}

bool CopyPrintableAsciiTextByByte(std::string_view text, char* out) {
  // The whole text is checked before the copy, so `out` is untouched when this returns false.
  if (!IsPrintableAsciiTextByByte(text)) return false;
  std::memcpy(out, text.data(), text.size());
  return true;
}

TextReading ReadExchangeText(std::string_view text, char* field, std::size_t width) {
  std::string_view unguarded = text;
  // A lone apostrophe, or one before any other character, is text and stays.
  if (unguarded.size() >= 2 && unguarded[0] == kFormulaGuard && NeedsFormulaGuard(unguarded[1])) {
    unguarded.remove_prefix(1);
  }
  if (!IsPrintableAsciiText(unguarded)) {
    // Gets `text` with its guard, since that reader drops one itself: given the shortened text,
    // "''=é" would lose both apostrophes.
    return ReadExchangeTextByCharacter(text, field, width);
  }
  // Each byte is a character of its own.
  TextReading reading;
  if (unguarded.size() <= width) {
    std::memcpy(field, unguarded.data(), unguarded.size());
    std::memset(field + unguarded.size(), ' ', width - unguarded.size());
    return reading;
  }
  // For blanks alone the search gives npos, and adding 1 wraps it to 0, which fits any width.
  const std::size_t trimmed = unguarded.find_last_not_of(' ') + 1;
  if (trimmed > width) {
    reading.fault = TextFault::TooLong;
    reading.length = trimmed;
    return reading;
  }
  std::memcpy(field, unguarded.data(), width);
  return reading;
}

TextReading ReadExchangeTextByCharacter(std::string_view text, char* field, std::size_t width) {
  if (text.size() >= 2 && text[0] == kFormulaGuard && NeedsFormulaGuard(text[1])) text.remove_prefix(1);
  TextReading reading;
  std::size_t count = 0;    // characters read
  std::size_t trimmed = 0;  // characters up to the last one that is not a blank
  bool overflow = false;
  std::size_t i = 0;
  while (i < text.size()) {
    auto lead = static_cast<unsigned char>(text[i]);
    std::uint8_t code;
    if (lead >= 32 && lead < 127) {
      code = lead;
      ++i;
    } else if (lead < 128) {
      // A control character: the exchanged text writes codes 0-31 and 127 as glyphs.
      reading.fault = TextFault::NotInCodePage;
      reading.character = lead;
      return reading;
    } else {
      std::size_t length = Utf8SequenceLength(lead);
      std::optional<char32_t> character;
      // The length test keeps a sequence cut off by the end of the text from being decoded; it
      // becomes NotUtf8.
      if (length > 0 && i + length <= text.size()) character = DecodeUtf8(text.substr(i, length));
      if (!character) {
        reading.fault = TextFault::NotUtf8;
        return reading;
      }
      std::optional<std::uint8_t> found = CodeOf(*character);
      if (!found) {
        reading.fault = TextFault::NotInCodePage;
        reading.character = *character;
        return reading;
      }
      code = *found;
      i += length;
    }
    // Reading goes on past the width so that `trimmed` covers the whole text: with width 3, "AB
    // C" overflows at C and reports length 5.
    if (count < width) {
      field[count] = static_cast<char>(code);
    } else if (code != ' ') {
      overflow = true;
    }
    ++count;
    if (code != ' ') trimmed = count;
  }
  if (overflow) {
    reading.fault = TextFault::TooLong;
    reading.length = trimmed;
    return reading;
  }
  for (std::size_t pad = count; pad < width; ++pad) field[pad] = ' ';
  return reading;
}

}  // namespace velmarik
