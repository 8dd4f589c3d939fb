// The farewell screen that choice 7 leaves on the terminal: its nine framed lines.
#pragma once

#include <string>
#include <vector>

namespace velmarik {

// The nine 75-character lines of the farewell frame, in code page 437.
std::vector<std::string> FarewellLines();

}  // namespace velmarik
