// ASCII case: the letters a-z and A-Z are the only characters whose case the
// program changes or ignores. Its text is code page 437, so codes 128-255 never
// change, not even its accented letters; and the host's locale is never asked, as
// std::toupper and std::tolower would.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace velmarik {

constexpr bool IsAsciiUpper(unsigned char code) { return code >= 'A' && code <= 'Z'; }
constexpr bool IsAsciiLower(unsigned char code) { return code >= 'a' && code <= 'z'; }
constexpr bool IsAsciiLetter(unsigned char code) { return IsAsciiUpper(code) || IsAsciiLower(code); }

// a-z as A-Z; every other code as it is.
constexpr unsigned char UpperAscii(unsigned char code) {
  return IsAsciiLower(code) ? static_cast<unsigned char>(code - 'a' + 'A') : code;
}
constexpr char UpperAscii(char code) {
  return static_cast<char>(UpperAscii(static_cast<unsigned char>(code)));
}

// A-Z as a-z; every other code as it is.
constexpr unsigned char LowerAscii(unsigned char code) {
  return IsAsciiUpper(code) ? static_cast<unsigned char>(code - 'A' + 'a') : code;
}
constexpr char LowerAscii(char code) {
  return static_cast<char>(LowerAscii(static_cast<unsigned char>(code)));
}

// Caps Lock: a-z as A-Z and A-Z as a-z; every other code as it is.
constexpr unsigned char InvertAsciiCase(unsigned char code) {
  return IsAsciiLower(code) ? UpperAscii(code) : LowerAscii(code);
}
constexpr char InvertAsciiCase(char code) {
  return static_cast<char>(InvertAsciiCase(static_cast<unsigned char>(code)));
}

// The whole text with a-z as A-Z.
inline std::string UpperAscii(std::string_view text) {
  std::string upper(text);
  for (char& code : upper) code = UpperAscii(code);
  return upper;
}

// The whole text with A-Z as a-z.
inline std::string LowerAscii(std::string_view text) {
  std::string lower(text);
  for (char& code : lower) code = LowerAscii(code);
  return lower;
}

// Whether the texts are the same but for the case of a-z.
constexpr bool SameIgnoringAsciiCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (LowerAscii(a[i]) != LowerAscii(b[i])) return false;
  }
  return true;
}

}  // namespace velmarik
