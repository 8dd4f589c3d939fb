// The end sequence shared by every ending: the report of an error or a break on
// standard output, the printer closed, the key request when keyboard and screen
// are the terminal, the terminal given back, and last the message of a failed spool
// job on standard error.
#pragma once

#include <string>

#include "console/program_stop.hpp"

namespace velmarik {

class Console;

// The text written to standard output for a stop: the report line of an error
// (with its CR LF before and after), "*Break*" for a break, nothing otherwise.
std::string StopReport(const ProgramStop& stop);

// Runs the end sequence on the console's terminal. `console_io` is true when the
// keyboard and the screen are the terminal: standard input and standard output are
// terminals, and the program holds its controlling terminal. The database file was
// closed by its owner on the way here.
void RunEndSequence(const ProgramStop& stop, Console& console, bool console_io);

}  // namespace velmarik
