#pragma once

namespace velmarik {

// Sets up the terminal, the keyboard and the printer, runs the program and its end
// sequence, and returns the ending's exit status (ExitStatus).
int RunProgram();

}  // namespace velmarik
