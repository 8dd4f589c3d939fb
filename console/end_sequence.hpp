// The end sequence shared by every ending: the report of an error or a break on
// standard output, the printer closed, the key request when keyboard and screen
// are the terminal, the terminal given back, and last the message of a failed spool
// job on standard error.
#pragma once

#include <string>

#include "console/program_stop.hpp"

namespace velmarik {

class Console;
class TerminalSession;

// The text written to standard output for a stop: the report line of an error
// (with its CR LF before and after), "*Break*" for a break, nothing otherwise.
std::string StopReport(const ProgramStop& stop);

// Runs the end sequence. `console_io` is true when both standard input and standard
// output are the terminal. The database file was closed by its owner on the way here.
void RunEndSequence(const ProgramStop& stop, Console& console, TerminalSession* terminal,
                    bool console_io);

}  // namespace velmarik
