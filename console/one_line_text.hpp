// A text from outside (an argument, a file name, a setting, a command's message) as
// it stands in one of the program's messages.
#pragma once

#include <string>
#include <string_view>

namespace velmarik {

// `text` with every control code (0 to 31, and 127) as "?", so that it stays on one
// line and cannot send escape sequences to the terminal; other bytes as they are.
std::string ShownOnOneLine(std::string_view text);

}  // namespace velmarik
