// Caps Lock's letters: a-z and A-Z, and the letters of code page 437 that have their
// other case there too (ç/Ç ü/Ü é/É ä/Ä å/Å æ/Æ ö/Ö ñ/Ñ). A letter whose other case
// code page 437 lacks (â, è, ß, ...) has nothing to turn into and stays as typed. Only
// typed keys pass through it; SEARCH and the file selection change a-z alone
// (console/ascii_case.hpp).
#pragma once

#include <array>
#include <cstdint>
#include <utility>

#include "console/ascii_case.hpp"

namespace velmarik {

// The code page 437 letters beyond ASCII with both cases: {small, capital}.
inline constexpr std::array<std::pair<std::uint8_t, std::uint8_t>, 8> kCp437CasePairs = {{
    {0x87, 0x80},  // ç Ç
    {0x81, 0x9A},  // ü Ü
    {0x82, 0x90},  // é É
    {0x84, 0x8E},  // ä Ä
    {0x86, 0x8F},  // å Å
    {0x91, 0x92},  // æ Æ
    {0x94, 0x99},  // ö Ö
    {0xA4, 0xA5},  // ñ Ñ
}};

// A letter of a case pair with its case inverted; every other code as it is.
constexpr std::uint8_t InvertCapsLockCase(std::uint8_t code) {
  if (IsAsciiLetter(code)) return InvertAsciiCase(code);
  for (const auto& [small, capital] : kCp437CasePairs) {
    if (code == small) return capital;
    if (code == capital) return small;
  }
  return code;
}

}  // namespace velmarik
