#include "db/csv_text.hpp"

#include <array>
#include <optional>

#include "console/cp437.hpp"

namespace velmarik {

namespace {

constexpr char kFormulaGuard = '\'';

// The first characters a spreadsheet takes as the start of a formula, and the guard.
bool NeedsGuard(char first) {
  return first == '=' || first == '+' || first == '-' || first == '@' || first == kFormulaGuard;
}

bool IsPrintableAscii(char byte) {
  auto code = static_cast<unsigned char>(byte);
  return code >= 32 && code < 127;
}

// The UTF-8 bytes of every code, byte 0 as the symbol for null.
const std::array<std::string_view, 256>& ExchangeCharacters() {
  static const std::array<std::string_view, 256> table = [] {
    std::array<std::string_view, 256> built;
    built[0] = "\xE2\x90\x80";  // U+2400
    for (int code = 1; code < 256; ++code) built[code] = Cp437Utf8(static_cast<std::uint8_t>(code));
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

void AppendExchangeText(std::string& out, std::string_view stored) {
  while (!stored.empty() && stored.back() == ' ') stored.remove_suffix(1);
  if (!stored.empty() && NeedsGuard(stored.front())) out += kFormulaGuard;
  const auto& characters = ExchangeCharacters();
  for (char byte : stored) {
    if (IsPrintableAscii(byte)) {
      out += byte;
    } else {
      out += characters[static_cast<unsigned char>(byte)];
    }
  }
}

TextReading ReadExchangeText(std::string_view text, char* field, std::size_t width) {
  if (text.size() >= 2 && text[0] == kFormulaGuard && NeedsGuard(text[1])) text.remove_prefix(1);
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
