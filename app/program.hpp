#pragma once

namespace velmarik {

// Sets up the terminal, the keyboard and the printer, runs the program and its end
// sequence, and returns the exit code, which is 0 for every ending.
int RunProgram();

}  // namespace velmarik
