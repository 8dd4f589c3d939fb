// The ways the program ends. Every ending is a ProgramStop thrown to the program's
// entry point, which closes what is open, runs the end sequence and returns the
// ending's exit status; nothing deeper down calls exit().
#pragma once

#include <cstdint>
#include <source_location>
#include <string>

namespace velmarik {

enum class StopKind {
  Normal,  // the operator quit from the main menu
  Error,   // a service failed: a numbered run-time error
  Break,   // Ctrl-C or Ctrl-Break during line entry
  Signal,  // SIGTERM, SIGHUP and the like from outside: end cleanly without a report
};

struct ProgramStop {
  StopKind kind = StopKind::Normal;
  int error_number = 0;       // for StopKind::Error, 1 to 255
  std::string location;       // ErrorLocation, "XXXX:XXXX"
  int signal_number = 0;      // for StopKind::Signal
  // For StopKind::Error: the failing service's own word on it (a database server's
  // message), one line for standard error after the report; often empty.
  std::string note = {};
};

// Stops the program with the numbered report; `where` names the failing call site.
[[noreturn]] void RunTimeError(int number,
                               std::source_location where = std::source_location::current());
// The same, with the failing service's own message for standard error (ProgramStop::note).
[[noreturn]] void RunTimeError(int number, std::string note,
                               std::source_location where = std::source_location::current());
// Stops the program with "*Break*" behind the typed text.
[[noreturn]] void BreakStop();
// The normal end after the farewell screen.
[[noreturn]] void ProgramEnd();
// The clean end on a signal from outside (SIGTERM, SIGHUP, ...), or SIGHUP for a
// terminal that hung up.
[[noreturn]] void SignalStop(int signal_number);

// The exit status of an ending, so that a script can tell a failure from a quit:
// 0 for the normal end, the error's number after an error, 130 after a break (as a
// shell reports Ctrl-C), and 128 + the signal's number after a signal.
int ExitStatus(const ProgramStop& stop);

// The message of an error number, "Unprintable error" for a number without a text.
std::string ErrorMessage(int number);
// Four hex digits, ":", four hex digits, upper case; the same site always gives the same text.
std::string ErrorLocation(const std::source_location& where);

}  // namespace velmarik
