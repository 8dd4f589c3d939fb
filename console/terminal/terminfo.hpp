// Strings of the terminal's description, as the session and the painter send them.
#pragma once

#include <string>
#include <string_view>

namespace velmarik {

// The capability's string, or `fallback` when the description has none.
std::string TerminfoCapability(const char* name, const char* fallback = "");
// A parameterised capability with its parameters put in; empty for an empty format.
// The format comes from TerminfoCapability, which has already dropped its padding.
std::string ExpandCapability(const std::string& format, int first = 0, int second = 0);
// The text without the padding marks ("$<5>", "$<2*/>") that some descriptions put
// into their strings: delays for old hardware, which would show as text if sent.
std::string WithoutPadding(std::string_view text);

}  // namespace velmarik
