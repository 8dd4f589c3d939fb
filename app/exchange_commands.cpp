#include "app/exchange_commands.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <string_view>

#include "app/command_line.hpp"
#include "app/database_argument.hpp"
#include "app/progress_line.hpp"
#include "console/host/host_errors.hpp"
#include "console/host/host_text.hpp"
#include "console/host/retrying_io.hpp"
#include "console/host/signals.hpp"
#include "console/host/wait.hpp"
#include "console/one_line_text.hpp"
#include "console/program_stop.hpp"
#include "db/citation_store.hpp"
#include "db/file_selection.hpp"
#include "db/record_spool.hpp"
#include "ops/citation_export.hpp"
#include "ops/citation_import.hpp"

namespace velmarik {

namespace {

constexpr std::string_view kStandardInputName = "-";

// Writes a message line whole, waiting in the program's one wait while the output
// takes nothing: after an ending signal no longer than the ending's grace, so that
// an output nobody reads never keeps the program from ending. False when it was not
// written whole.
bool WriteLine(int fd, std::string_view rest) {
  while (!rest.empty()) {
    const int limit = EndingWaitLimitMs();
    if (limit == 0) return false;
    const WaitResult waited = WaitForDescriptor(fd, Readiness::Writable, limit);
    if (waited == WaitResult::TimedOut) return false;
    if (waited == WaitResult::Woken) continue;
    ssize_t put = write(fd, rest.data(), rest.size());
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) return false;
    rest.remove_prefix(static_cast<std::size_t>(put));
  }
  return true;
}

// One line on standard error, "velmarik: " first.
void Tell(const std::string& line) { WriteLine(STDERR_FILENO, "velmarik: " + line + "\n"); }

// "Disk full (error 61)": the message of an error stop as the error report gives it.
std::string ErrorText(const ProgramStop& stop) {
  return ErrorMessage(stop.error_number) + " (error " + std::to_string(stop.error_number) + ")";
}

// Tells an error stop: the subject and the error, then the server's own message.
void TellError(const std::string& subject, const ProgramStop& stop, const std::string& after = "") {
  Tell(subject + ": " + ErrorText(stop) + after);
  if (!stop.note.empty()) Tell(stop.note);
}

// A URI that libpq cannot read is a command line of no form.
bool TellUriProblem(const DatabaseArgument& name) {
  if (name.problem.empty()) return false;
  Tell(name.shown + ": " + name.problem);
  return true;
}

// The CSV file opened for reading; -1 after its failure was told. A FIFO is opened
// without waiting for its writer: the import's reads wait for it in the program's
// one wait, which an ending signal ends.
int OpenCsv(const std::string& csv, const std::string& shown, int& status) {
  if (csv == kStandardInputName) return STDIN_FILENO;
  const int fd = OpenRetrying(csv.c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) {
    ProgramStop stop{StopKind::Error, OpenExistingErrorNumber(errno), {}};
    Tell(shown + ": " + ErrorText(stop));
    status = ExitStatus(stop);
    return fd;
  }
  // Reads block again as they always did; the wait before each one keeps them short.
  const int flags = fcntl(fd, F_GETFL);
  if (flags >= 0) fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  return fd;
}

std::string Citations(std::int64_t count) { return std::to_string(count) + " citations"; }

// The progress line of a long import or export on standard error, shown only when
// standard error is a terminal: a file or a pipe gets no such lines.
class ProgressOnTerminal {
 public:
  // `shown` says whether the line is wanted at all.
  explicit ProgressOnTerminal(bool shown = true)
      : line_(ProgressLine::Clock::now()), terminal_(shown && isatty(STDERR_FILENO) == 1) {}
  void Show(const std::string& text) {
    if (terminal_) Put(line_.Update("velmarik: " + text, ProgressLine::Clock::now()));
  }
  // Ends the line, before any other message goes to standard error.
  void End(const std::string& text) {
    if (terminal_) Put(line_.Finish("velmarik: " + text));
  }

 private:
  static void Put(const std::string& bytes) {
    if (!bytes.empty()) WriteLine(STDERR_FILENO, bytes);
  }

  ProgressLine line_;
  bool terminal_;
};

std::string ImportProgressText(const ImportProgress& progress) {
  if (progress.step != ImportStep::Appending && progress.added == 0) return Citations(progress.rows) + " checked";
  return std::to_string(progress.added) + " of " + Citations(progress.rows) + " added";
}

std::string ExportProgressText(const ExportProgress& progress) {
  return std::to_string(progress.written) + " of " + Citations(progress.records) + " exported";
}

}  // namespace

int RunExportCsv(const std::optional<std::string>& database, bool output_closed) {
  InstallSignalHandlers();
  if (output_closed) {
    constexpr int kOutputFailed = 61;  // the CSV cannot be written, as on a full disk
    Tell("standard output is closed (error " + std::to_string(kOutputFailed) + ")");
    return kOutputFailed;
  }
  const DatabaseArgument name = ReadDatabaseArgument(database);
  if (TellUriProblem(name)) return kMisuseExitStatus;
  ExportProgress progress;
  // CSV rows that scroll past on the same terminal show how far the export has come
  // themselves, and a progress line would only break into them.
  ProgressOnTerminal shown_progress(isatty(STDOUT_FILENO) != 1);
  progress.on_progress = [&] { shown_progress.Show(ExportProgressText(progress)); };
  try {
    ExportCitations(name.store, STDOUT_FILENO, progress);
    shown_progress.End(ExportProgressText(progress));
  } catch (const ProgramStop& stop) {
    shown_progress.End(ExportProgressText(progress));
    if (stop.kind == StopKind::Error && progress.output_closed) {
      // The reader went away, as `head` does: the end a shell expects of a pipe.
      return 128 + SIGPIPE;
    }
    if (stop.kind == StopKind::Error) {
      TellError(progress.output_failed ? std::string("standard output") : name.shown, stop);
    }
    return ExitStatus(stop);
  }
  if (progress.shrank_to) {
    // Another program cut the file meanwhile: what it no longer holds was not exported.
    Tell(name.shown + ": the file shrank to " + std::to_string(*progress.shrank_to) +
         " records during the export");
  } else if (progress.tail_bytes > 0) {
    Tell(name.shown + ": the last " + std::to_string(progress.tail_bytes) +
         " bytes, a partial record, were left out");
  }
  return 0;
}

int RunImportCsv(const std::string& csv, const std::optional<std::string>& database) {
  InstallSignalHandlers();
  const DatabaseArgument name = ReadDatabaseArgument(database);
  if (TellUriProblem(name)) return kMisuseExitStatus;
  const std::string csv_shown = csv == kStandardInputName ? "standard input" : ShownOnOneLine(csv);
  int status = 0;
  const int fd = OpenCsv(csv, csv_shown, status);
  if (fd < 0) return status;

  ImportProgress progress;
  ProgressOnTerminal shown_progress;
  progress.on_progress = [&] { shown_progress.Show(ImportProgressText(progress)); };

  std::optional<CitationCsvErrors> errors;
  try {
    errors.emplace(ImportCitations(fd, name.store, progress));
    shown_progress.End(ImportProgressText(progress));
  } catch (const ProgramStop& stop) {
    shown_progress.End(ImportProgressText(progress));
    if (fd != STDIN_FILENO) close(fd);
    // On a server the import is one transaction: what was sent before a failure is gone.
    const bool appending =
        progress.added > 0 || (progress.step == ImportStep::Appending && !name.store.OnServer());
    const std::string added = appending ? " after " + Citations(progress.added) + " were added"
                                        : "; nothing was added to " + name.shown;
    if (stop.kind == StopKind::Signal) {
      Tell(name.shown + ": stopped by signal " + std::to_string(stop.signal_number) + added);
    } else if (stop.kind == StopKind::Error) {
      std::string subject = name.shown;
      if (progress.step == ImportStep::ReadingCsv) subject = csv_shown;
      if (progress.step == ImportStep::Spooling) subject = "temporary file in " + ShownOnOneLine(SpoolDirectory());
      TellError(subject, stop, added);
    }
    return ExitStatus(stop);
  }
  if (fd != STDIN_FILENO) close(fd);

  if (errors->Count() > 0) {
    for (const CitationCsvError& error : errors->Listed()) {
      std::string where = "line " + std::to_string(error.line);
      if (!error.place.empty()) where += ", " + error.place;
      Tell(csv_shown + ": " + where + ": " + error.problem);
    }
    std::string count = std::to_string(errors->Count()) + (errors->Count() == 1 ? " problem" : " problems");
    if (errors->Count() > static_cast<std::int64_t>(errors->Listed().size())) {
      count += " (the first " + std::to_string(errors->Listed().size()) + " listed)";
    }
    if (!progress.separator_hint.empty()) Tell(csv_shown + ": " + progress.separator_hint);
    Tell(csv_shown + ": " + count + "; nothing was added to " + name.shown);
    return kImportRefusedExitStatus;
  }

  // What the import noticed without stopping for it.
  for (const std::string& warning : progress.warnings) Tell(csv_shown + ": " + warning);
  if (progress.numbers_held > 0) {
    Tell(name.shown + ": held " + std::to_string(progress.numbers_held) + " of the imported citation numbers already");
  }

  std::string line = Citations(progress.added) + " added to " + name.shown + "\n";
  if (!WriteLine(STDOUT_FILENO, line)) {
    // The citations are in the file; only the line that says so is lost.
    Tell("standard output: " + line.substr(0, line.size() - 1));
  }
  return 0;
}

}  // namespace velmarik
