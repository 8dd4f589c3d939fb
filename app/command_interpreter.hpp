// Choice 6 of the main menu: the terminal handed to the user's command interpreter
// for a while, and taken back when it ends.
#pragma once

namespace velmarik {

class Console;

// Hands the terminal to the command interpreter (COMSPEC, else SHELL, else
// /bin/sh) until it ends, then takes it back (the console's terminal, which does
// nothing when the program runs without one). A program that cannot be started
// stops with error 7 when memory or process slots ran out, else with error 5.
void RunCommandInterpreter(Console& console);

}  // namespace velmarik
