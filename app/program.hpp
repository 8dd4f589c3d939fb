// The program's entry on the terminal: the terminal session, the keyboard and the
// printer set up around one run of the main program, and its ending.
#pragma once

#include <optional>
#include <string>

namespace velmarik {

// Sets up the terminal, the keyboard and the printer, runs the program on the
// database file named on the command line (the default when none is), runs its end
// sequence, and returns the ending's exit status (ExitStatus).
int RunProgram(const std::optional<std::string>& database);

}  // namespace velmarik
