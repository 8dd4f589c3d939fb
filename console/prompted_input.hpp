// PromptedInput: the prompt, the line editor on the text screen, and the
// conversion of the finished line into one value, asking again until it converts.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

namespace velmarik {

class Console;

// A fixed-length text field of `size` bytes (a field of a citation record).
struct FixedField {
  char* data;
  std::size_t size;
};
template <std::size_t N>
FixedField Field(char (&field)[N]) {
  return FixedField{field, N};
}

using InputTarget = std::variant<std::int16_t*, float*, FixedField, std::string*>;

struct InputOptions {
  bool question_mark = false;  // print "? " after the prompt
  bool keep_line = false;      // after Enter the cursor stays on the input line
};

void PromptedInput(Console& console, std::string_view prompt, InputTarget target,
                   InputOptions options = {});

}  // namespace velmarik
