// The three ways the program ends. Every ending is a ProgramStop thrown to the
// program's entry point, which closes what is open and runs the end sequence;
// nothing deeper down calls exit().
#pragma once

#include <cstdint>
#include <source_location>
#include <string>

namespace velmarik {

enum class StopKind {
  Normal,  // the operator quit from the main menu
  Error,   // a service failed: a numbered run-time error
  Break,   // Ctrl-C or Ctrl-Break during line entry
  Signal,  // SIGTERM or SIGHUP: end cleanly without a report
};

struct ProgramStop {
  StopKind kind = StopKind::Normal;
  int error_number = 0;       // for StopKind::Error, 1 to 255
  std::string location;       // ErrorLocation, "XXXX:XXXX"
};

// Stops the program with the numbered report; `where` names the failing call site.
[[noreturn]] void RunTimeError(int number,
                               std::source_location where = std::source_location::current());
// Stops the program with "*Break*" behind the typed text.
[[noreturn]] void BreakStop();
// The normal end after the farewell screen.
[[noreturn]] void ProgramEnd();
// The clean end on SIGTERM or SIGHUP.
[[noreturn]] void SignalStop();

// The message of an error number, "Unprintable error" for a number without a text.
std::string ErrorMessage(int number);
// Four hex digits, ":", four hex digits, upper case; the same site always gives the same text.
std::string ErrorLocation(const std::source_location& where);

}  // namespace velmarik
