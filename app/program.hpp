#pragma once

#include <optional>
#include <string>

namespace velmarik {

// Sets up the terminal, the keyboard and the printer, runs the program on the
// database file named on the command line (the default when none is), runs its end
// sequence, and returns the ending's exit status (ExitStatus).
int RunProgram(const std::optional<std::string>& database);

}  // namespace velmarik
