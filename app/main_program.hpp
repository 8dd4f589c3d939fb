// The main program: start-up, the loop of the main menu and its choices, and the
// farewell, from the first screen to ProgramEnd.
#pragma once

namespace velmarik {

class Console;
struct ProgramState;

// One run from start-up to the farewell screen, on the database file that `state`
// starts with: the default, or the one named on the command line. It never returns: it ends with
// ProgramEnd, or earlier through a run-time error or a break.
[[noreturn]] void RunMainProgram(Console& console, ProgramState& state);

}  // namespace velmarik
