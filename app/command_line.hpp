// The program's command line: which of its forms the arguments are, with the
// DATABASE they name. Reading it touches nothing: the entry point prints the help,
// the version or the usage, or starts the program, before the terminal is used.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace velmarik {

// What a command line asks for. A new form is one more value here and one more row
// of the form table in command_line.cpp.
enum class CommandAction {
  Run,      // velmarik [DATABASE]: the program on the terminal
  Help,     // velmarik -h|--help
  Version,  // velmarik -V|--version
  ExportCsv,  // velmarik --export-csv [DATABASE]: the citations as CSV on standard output
  ImportCsv,  // velmarik --import-csv CSV [DATABASE]: the rows of a CSV added as citations
  Misuse,   // none of the forms: the problem and the usage on standard error
};

struct CommandLine {
  CommandAction action = CommandAction::Run;
  // DATABASE exactly as given, for a form that takes one; none means the default.
  std::optional<std::string> database;
  // The CSV file of a form that reads one, exactly as given ("-" for standard input).
  std::string csv;
  // For Misuse: the problem in a few words, such as: unknown option "-x".
  std::string problem;
};

// The exit status of a command line that is none of the forms.
inline constexpr int kMisuseExitStatus = 2;

// Reads the arguments that follow the program's name. Options may stand anywhere
// before "--"; everything after it is an operand, so a DATABASE may begin with "-".
CommandLine ParseCommandLine(std::span<const std::string_view> arguments);
CommandLine ParseCommandLine(int argc, const char* const* argv);

// The environment variable that names the database of a form given no DATABASE: a
// deployment sets it once for every clerk.
inline constexpr const char* kDatabaseVariable = "VELMARIK_DATABASE";

// Gives a form that takes a DATABASE and was given none the value of
// VELMARIK_DATABASE (`value`, null when it is unset), exactly as if it had been typed
// as the argument; an empty value is as good as none, which leaves the default.
void TakeDefaultDatabase(CommandLine& command, const char* value);

// The forms, one a line, the first beginning "usage: velmarik".
std::string UsageText();
// The forms, what each part means, the environment variables and where to read more.
std::string HelpText();
// "velmarik" and the version, such as "velmarik 1.0.0".
std::string VersionText();
// The line that names the problem of a misused command line, then the usage.
std::string MisuseText(const CommandLine& command);

}  // namespace velmarik
