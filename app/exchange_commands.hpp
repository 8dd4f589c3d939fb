// The exchange forms of the command line, `velmarik --export-csv [DATABASE]` and
// `velmarik --import-csv CSV [DATABASE]`. They never touch the terminal: the CSV is
// standard output or a file, and every message is one line on standard error that
// begins "velmarik: " and names the file it is about. A failure of a file is told
// by the message of its error number, as the program's error report tells it, and
// the exit status is that number.
#pragma once

#include <optional>
#include <string>

namespace velmarik {

// The exit status of an import whose CSV has problems: nothing was written.
inline constexpr int kImportRefusedExitStatus = 1;

// Writes the citations of DATABASE (default Velmarik) to standard output as CSV;
// a standard output that was closed at the start (`output_closed`) is a failure of
// the output, as a full disk is, not a CSV dropped into /dev/null.
// Returns the exit status: 0, or the error's number after a failure; 128 + the
// signal's number after a stop signal.
int RunExportCsv(const std::optional<std::string>& database, bool output_closed);

// Appends the rows of the CSV file `csv` ("-" for standard input) to DATABASE
// (default Velmarik) and prints "N citations added to DATABASE" on standard output.
// Returns the exit status: 0; kImportRefusedExitStatus when the CSV has a problem;
// the error's number after a failure; 128 + the signal's number after a stop signal.
int RunImportCsv(const std::string& csv, const std::optional<std::string>& database);

}  // namespace velmarik
