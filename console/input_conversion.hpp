// The conversion of a finished entry line into the value of its target: a text
// item, a 16-bit integer or a single. A line that does not convert says why, so
// that line entry can show its message and ask again.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace velmarik {

enum class ConversionStatus {
  Ok,
  Invalid,       // text after the item, or a comma: "Redo from start"
  Overflow,      // the number is too large for its target
  TypeMismatch,  // the number breaks the rule of its type mark
};

template <typename T>
struct Conversion {
  ConversionStatus status = ConversionStatus::Ok;
  T value{};
};

// A text item: leading blanks skipped, a quoted item taken up to its closing quote,
// otherwise up to a comma or the end with trailing spaces (not tabs) removed.
Conversion<std::string> ConvertText(std::string_view line);
// A number rounded to the nearest integer, halves to even; -32768 to 32767.
Conversion<std::int16_t> ConvertInteger(std::string_view line);
// A number rounded to the nearest single, halves to even.
Conversion<float> ConvertSingle(std::string_view line);
// The number of the line in double precision, before it is fitted to its target.
Conversion<double> ConvertNumber(std::string_view line);

}  // namespace velmarik
