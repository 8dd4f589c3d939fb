// VELMARIK: the parking-citation database of a small police department.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "app/command_line.hpp"
#include "app/database_argument.hpp"
#include "app/exchange_commands.hpp"
#include "app/program.hpp"
#include "console/host/host_text.hpp"
#include "console/host/signals.hpp"
#include "console/host/standard_descriptors.hpp"
#include "console/program_stop.hpp"

namespace {

// Writes the help or the version to standard output; a text that cannot be written
// (a full disk, a closed pipe, a standard output closed at the start) is a failure,
// not a success.
int PrintAnswer(const std::string& text, bool output_closed) {
  if (output_closed) {
    std::fprintf(stderr, "velmarik: standard output: %s\n", std::strerror(EBADF));
    return 1;
  }
  std::fputs(text.c_str(), stdout);
  if (std::fflush(stdout) == 0 && std::ferror(stdout) == 0) return 0;
  std::fprintf(stderr, "velmarik: standard output: %s\n", std::strerror(errno));
  return 1;
}

// A stop signal that came too late for any wait to see it (while the farewell was
// written, after the import's last append) still sets the status: a signal is never
// lost, so a run it reached never ends with 0. An error's number stays.
int WithLateSignal(int status) {
  if (status != 0) return status;
  try {
    velmarik::CheckStopRequest();
  } catch (const velmarik::ProgramStop& stop) {
    return velmarik::ExitStatus(stop);
  }
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  const velmarik::ClosedStandardDescriptors closed = velmarik::OpenClosedStandardDescriptors();
  // The command line is read before anything touches the terminal.
  velmarik::CommandLine command = velmarik::ParseCommandLine(argc, argv);
  velmarik::HidePasswordsInArguments(argc, argv);
  velmarik::TakeDefaultDatabase(command, std::getenv(velmarik::kDatabaseVariable));
  switch (command.action) {
    case velmarik::CommandAction::Help:
      return PrintAnswer(velmarik::HelpText(), closed.output);
    case velmarik::CommandAction::Version:
      return PrintAnswer(velmarik::VersionText() + "\n", closed.output);
    case velmarik::CommandAction::Misuse:
      std::fputs(velmarik::MisuseText(command).c_str(), stderr);
      return velmarik::kMisuseExitStatus;
    case velmarik::CommandAction::Run:
    case velmarik::CommandAction::ExportCsv:
    case velmarik::CommandAction::ImportCsv:
      break;
  }
  // The locale decides how the screen's glyphs are sent to the terminal, and how a
  // name from the command line reads in code page 437.
  velmarik::UseUserLocale();
  if (command.action == velmarik::CommandAction::ExportCsv) {
    return WithLateSignal(velmarik::RunExportCsv(command.database, closed.output));
  }
  if (command.action == velmarik::CommandAction::ImportCsv) {
    return WithLateSignal(velmarik::RunImportCsv(command.csv, command.database));
  }
  return WithLateSignal(velmarik::RunProgram(command.database));
}
