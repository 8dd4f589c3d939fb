#pragma once

#include <string>
#include <vector>

namespace velmarik {

// The nine 75-character lines of the farewell frame, in code page 437.
std::vector<std::string> FarewellLines();

}  // namespace velmarik
