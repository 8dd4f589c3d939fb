#include "db/csv_number.hpp"

#include <charconv>
#include <cmath>
#include <limits>
#include <system_error>

#include "console/ascii_case.hpp"

namespace velmarik {

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Digits, at most one point with a digit on some side of it, then an optional
// exponent: the forms a spreadsheet writes. Hex forms and words are no numbers.
bool IsDecimal(std::string_view text) {
  std::size_t i = 0;
  auto digits = [&] {
    std::size_t start = i;
    while (i < text.size() && IsDigit(text[i])) ++i;
    return i - start;
  };
  std::size_t whole = digits();
  std::size_t fraction = 0;
  if (i < text.size() && text[i] == '.') {
    ++i;
    fraction = digits();
  }
  if (whole + fraction == 0) return false;
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    ++i;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
    if (digits() == 0) return false;
  }
  return i == text.size();
}

}  // namespace

void AppendExchangeSingle(std::string& out, float value) {
  if (std::isnan(value)) {
    out += "NaN";
    return;
  }
  if (std::isinf(value)) {
    out += value < 0 ? "-Infinity" : "Infinity";
    return;
  }
  // The longest is the smallest subnormal: a sign, "0." and 45 decimals.
  char text[64];
  std::to_chars_result result = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed);
  out.append(text, result.ptr);
}

NumberReading ReadExchangeSingle(std::string_view text) {
  while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
  NumberReading reading;
  if (text.empty()) return reading;
  if (SameIgnoringAsciiCase(text, "nan")) {
    reading.value = std::numeric_limits<float>::quiet_NaN();
    return reading;
  }
  bool negative = text.front() == '-';
  std::string_view unsigned_text = text;
  if (text.front() == '+' || text.front() == '-') unsigned_text.remove_prefix(1);
  if (SameIgnoringAsciiCase(unsigned_text, "infinity")) {
    reading.value = negative ? -std::numeric_limits<float>::infinity()
                             : std::numeric_limits<float>::infinity();
    return reading;
  }
  if (!IsDecimal(unsigned_text)) {
    reading.fault = NumberFault::NotANumber;
    return reading;
  }
  // from_chars takes a minus sign but no plus sign; it rounds correctly and does not
  // depend on the locale.
  if (text.front() == '+') text.remove_prefix(1);
  std::from_chars_result result = std::from_chars(text.data(), text.data() + text.size(), reading.value);
  if (result.ec == std::errc::result_out_of_range) {
    reading.fault = NumberFault::OutOfRange;
  } else if (result.ec != std::errc() || result.ptr != text.data() + text.size()) {
    reading.fault = NumberFault::NotANumber;
  }
  return reading;
}

}  // namespace velmarik
