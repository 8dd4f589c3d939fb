#include "app/program.hpp"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <memory>

#include "app/command_line.hpp"
#include "app/database_argument.hpp"
#include "app/end_sequence.hpp"
#include "app/main_program.hpp"
#include "app/program_state.hpp"
#include "console/console.hpp"
#include "console/host/host_text.hpp"
#include "console/host/signals.hpp"
#include "console/printer/printer_channel.hpp"
#include "console/printer/printer_destination.hpp"
#include "console/printer/spool_command.hpp"
#include "console/program_stop.hpp"
#include "console/terminal/stream_keys.hpp"
#include "console/terminal/terminal_session.hpp"

namespace velmarik {

namespace {

// The exit status of a setting the program cannot work with.
constexpr int kBadSettingStatus = 2;

}  // namespace

int RunProgram(const std::optional<std::string>& database) {
  // A name from the command line is in the locale's encoding; the program's text is
  // code page 437, and the file's name goes back to the locale's when it is opened.
  // A server's URI that libpq cannot read stops the program before the screen is touched.
  const DatabaseArgument start = ReadDatabaseArgument(database);
  if (!start.problem.empty()) {
    std::fprintf(stderr, "velmarik: %s: %s\n", start.shown.c_str(), start.problem.c_str());
    return kMisuseExitStatus;
  }
  // A printer setting the program does not know stops it before the screen is touched.
  const PrinterCharsetSetting printer_charset =
      ReadPrinterCharsetSetting(std::getenv("VELMARIK_PRINTER_CHARSET"));
  if (!printer_charset.error.empty()) {
    std::fprintf(stderr, "%s\n", printer_charset.error.c_str());
    return kBadSettingStatus;
  }
  InstallSignalHandlers();
  const bool keyboard_is_terminal = isatty(STDIN_FILENO) != 0;
  const bool screen_is_terminal = isatty(STDOUT_FILENO) != 0;

  // Without a controlling terminal the grid is kept in memory and nothing is drawn.
  std::unique_ptr<TerminalSession> session = TerminalSession::Open();
  HeadlessTerminal headless;
  TerminalControl& terminal = session ? static_cast<TerminalControl&>(*session) : headless;
  // The keys come from the terminal's keyboard when standard input is the terminal;
  // keys from elsewhere still have the grid on the terminal kept up at their waits.
  StreamKeys stream_keys(STDIN_FILENO, session ? &session->Display() : nullptr);
  KeySource& keys = session && keyboard_is_terminal ? static_cast<KeySource&>(*session) : stream_keys;

  PrinterChannel printer(MakePrinterDevice(std::getenv("VELMARIK_PRINTER"), printer_charset.charset));
  Console console(keys, printer, terminal);
  if (session) session->Attach(console.Screen());

  ProgramState state;
  state.DatabaseServer = start.store.server;
  state.DatabaseFileName = start.store.name;
  ProgramStop stop;
  try {
    RunMainProgram(console, state);
  } catch (const ProgramStop& ending) {
    stop = ending;
  }
  RunEndSequence(stop, console, keyboard_is_terminal && screen_is_terminal && session != nullptr);
  return ExitStatus(stop);
}

}  // namespace velmarik
