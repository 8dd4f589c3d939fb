#include "console/input_conversion.hpp"

#include <cfloat>
#include <cmath>
#include <cstdlib>

#include "console/ascii_case.hpp"

namespace velmarik {

namespace {

constexpr int kSignificantDigits = 18;
// Exponents are counted only this far; beyond it every value is 0 or too large anyway.
constexpr long kExponentLimit = 100000;
// The smallest magnitude that rounds to infinity as a single: halfway between the
// largest single and 2^128, where the tie goes to the even neighbour, 2^128.
constexpr double kSingleOverflow = 0x1.ffffffp127;

bool IsBlank(char c) { return c == ' ' || c == '\t'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Reads a line from left to right; the end reads as '\0', which no entry holds.
class Reader {
 public:
  explicit Reader(std::string_view line) : line_(line) {}
  char Peek() const { return position_ < line_.size() ? line_[position_] : '\0'; }
  void Advance() { ++position_; }
  bool AtEnd() const { return position_ >= line_.size(); }
  void SkipBlanks() {
    while (!AtEnd() && IsBlank(line_[position_])) ++position_;
  }
  std::size_t Position() const { return position_; }

 private:
  std::string_view line_;
  std::size_t position_ = 0;
};

// A number as read, before its type mark and its target are looked at.
struct ReadNumber {
  double value = 0;
  bool whole = true;  // written without point or exponent, or in a radix form
  bool radix = false;
};

int HexValue(char c) {
  if (IsDigit(c)) return c - '0';
  c = UpperAscii(c);
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// &H followed by hex digits, &O or & alone followed by octal digits; no blanks inside.
ReadNumber ReadRadixNumber(Reader& reader) {
  reader.Advance();  // the '&'
  bool hex = false;
  if (UpperAscii(reader.Peek()) == 'H') {
    hex = true;
    reader.Advance();
  } else if (UpperAscii(reader.Peek()) == 'O') {
    reader.Advance();
  }
  // The digits become a binary hex text for strtod, which rounds it correctly.
  std::string bits;
  std::string hex_digits;
  while (true) {
    int digit = HexValue(reader.Peek());
    if (digit < 0 || (!hex && digit > 7)) break;
    reader.Advance();
    if (hex) {
      hex_digits.push_back("0123456789ABCDEF"[digit]);
    } else {
      for (int bit = 2; bit >= 0; --bit) bits.push_back(((digit >> bit) & 1) ? '1' : '0');
    }
  }
  if (!hex) {
    while (bits.size() % 4 != 0) bits.insert(bits.begin(), '0');
    for (std::size_t i = 0; i < bits.size(); i += 4) {
      int nibble = 0;
      for (std::size_t j = 0; j < 4; ++j) nibble = nibble * 2 + (bits[i + j] - '0');
      hex_digits.push_back("0123456789ABCDEF"[nibble]);
    }
  }
  ReadNumber number;
  number.radix = true;
  if (!hex_digits.empty()) {
    std::string text = "0x" + hex_digits;
    number.value = std::strtod(text.c_str(), nullptr);
  }
  // A value that fits in 16 bits is a two's-complement integer (&HFFFF is -1).
  if (number.value >= 32768 && number.value <= 65535) number.value -= 65536;
  return number;
}

// Skips the blanks that may stand anywhere inside a decimal number.
char PeekInside(Reader& reader) {
  reader.SkipBlanks();
  return reader.Peek();
}

// Sign, digits with at most one point, and an exponent by E or D.
ReadNumber ReadDecimalNumber(Reader& reader) {
  bool negative = false;
  char c = PeekInside(reader);
  if (c == '+' || c == '-') {
    negative = c == '-';
    reader.Advance();
  }
  std::string digits;  // the significant digits kept
  long scale = 0;      // the power of ten that the kept digits are multiplied by
  bool any_digit = false;
  bool point = false;
  while (true) {
    c = PeekInside(reader);
    if (IsDigit(c)) {
      any_digit = true;
      if (digits.empty() && c == '0') {
        if (point) --scale;  // a leading zero is not significant
      } else if (static_cast<int>(digits.size()) < kSignificantDigits) {
        digits.push_back(c);
        if (point) --scale;
      } else if (!point) {
        ++scale;  // a digit past the kept ones still sets the magnitude
      }
      reader.Advance();
    } else if (c == '.' && !point) {
      point = true;
      reader.Advance();
    } else {
      break;
    }
  }
  ReadNumber number;
  number.whole = !point;
  long exponent = 0;
  // Without a digit before it, a letter is a word, not an exponent.
  if (any_digit && (UpperAscii(c) == 'E' || UpperAscii(c) == 'D')) {
    number.whole = false;
    reader.Advance();
    bool exponent_negative = false;
    c = PeekInside(reader);
    if (c == '+' || c == '-') {
      exponent_negative = c == '-';
      reader.Advance();
    }
    while (IsDigit(c = PeekInside(reader))) {
      if (exponent < kExponentLimit) exponent = exponent * 10 + (c - '0');
      reader.Advance();
    }
    if (exponent_negative) exponent = -exponent;
  }
  if (!digits.empty()) {
    std::string text = digits + "e" + std::to_string(scale + exponent);
    number.value = std::strtod(text.c_str(), nullptr);
  }
  if (negative) number.value = -number.value;
  return number;
}

// The rule of a type mark: % a whole number of 16 bits, & one of 32 bits.
bool KeepsMarkRule(char mark, const ReadNumber& number) {
  double low = 0;
  double high = 0;
  if (mark == '%') {
    low = -32768;
    high = 32767;
  } else if (mark == '&') {
    low = -2147483648.0;
    high = number.radix ? 4294967295.0 : 2147483647.0;
  } else {
    return true;  // ! and # change nothing
  }
  return number.whole && number.value >= low && number.value <= high;
}

bool IsTypeMark(char c) { return c == '!' || c == '#' || c == '%' || c == '&'; }

}  // namespace

Conversion<std::string> ConvertText(std::string_view line) {
  Conversion<std::string> result;
  Reader reader(line);
  reader.SkipBlanks();
  std::size_t start = reader.Position();
  if (reader.Peek() == '"') {
    std::size_t close = line.find('"', start + 1);
    if (close == std::string_view::npos) {
      result.value = std::string(line.substr(start + 1));
      return result;
    }
    result.value = std::string(line.substr(start + 1, close - start - 1));
    std::size_t rest = close + 1;
    while (rest < line.size() && IsBlank(line[rest])) ++rest;
    if (rest != line.size()) result = {ConversionStatus::Invalid, {}};
    return result;
  }
  std::string_view item = line.substr(start);
  if (item.find(',') != std::string_view::npos) return {ConversionStatus::Invalid, {}};
  while (!item.empty() && item.back() == ' ') item.remove_suffix(1);
  result.value = std::string(item);
  return result;
}

Conversion<double> ConvertNumber(std::string_view line) {
  Reader reader(line);
  reader.SkipBlanks();
  ReadNumber number = reader.Peek() == '&' ? ReadRadixNumber(reader) : ReadDecimalNumber(reader);
  // A decimal number may have blanks before its mark; a radix number ends at a blank.
  if (!number.radix) reader.SkipBlanks();
  if (IsTypeMark(reader.Peek())) {
    char mark = reader.Peek();
    reader.Advance();
    if (!KeepsMarkRule(mark, number)) return {ConversionStatus::TypeMismatch, 0};
  }
  reader.SkipBlanks();
  if (!reader.AtEnd()) return {ConversionStatus::Invalid, 0};
  if (!(std::fabs(number.value) < DBL_MAX)) return {ConversionStatus::Overflow, 0};
  return {ConversionStatus::Ok, number.value};
}

Conversion<std::int16_t> ConvertInteger(std::string_view line) {
  Conversion<double> number = ConvertNumber(line);
  if (number.status != ConversionStatus::Ok) return {number.status, 0};
  double rounded = std::nearbyint(number.value);
  if (rounded < -32768 || rounded > 32767) return {ConversionStatus::Overflow, 0};
  return {ConversionStatus::Ok, static_cast<std::int16_t>(rounded)};
}

Conversion<float> ConvertSingle(std::string_view line) {
  Conversion<double> number = ConvertNumber(line);
  if (number.status != ConversionStatus::Ok) return {number.status, 0};
  if (std::fabs(number.value) >= kSingleOverflow) return {ConversionStatus::Overflow, 0};
  return {ConversionStatus::Ok, static_cast<float>(number.value)};
}

}  // namespace velmarik
