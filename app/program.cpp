#include "app/program.hpp"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <memory>

#include "app/main_program.hpp"
#include "app/program_state.hpp"
#include "console/console.hpp"
#include "console/end_sequence.hpp"
#include "console/host_text.hpp"
#include "console/printer_channel.hpp"
#include "console/printer_device.hpp"
#include "console/program_stop.hpp"
#include "console/signals.hpp"
#include "console/stream_keys.hpp"
#include "console/terminal_session.hpp"

namespace velmarik {

namespace {

// The exit status of a setting the program cannot work with.
constexpr int kBadSettingStatus = 2;

}  // namespace

int RunProgram(const std::optional<std::string>& database) {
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
  std::unique_ptr<TerminalSession> terminal = TerminalSession::Open();
  std::unique_ptr<StreamKeys> stream_keys;
  KeySource* keys = terminal.get();
  if (!keyboard_is_terminal || terminal == nullptr) {
    stream_keys = std::make_unique<StreamKeys>(STDIN_FILENO);
    keys = stream_keys.get();
  }

  PrinterChannel printer(MakePrinterDevice(std::getenv("VELMARIK_PRINTER"), printer_charset.charset));
  Console console(*keys, printer, terminal.get());
  if (terminal != nullptr) terminal->Attach(console.Screen());

  ProgramState state;
  // A name from the command line is in the locale's encoding; the program's text is
  // code page 437, and the file's name goes back to the locale's when it is opened.
  if (database) state.DatabaseFileName = ProgramFileName(*database);
  ProgramStop stop;
  try {
    RunMainProgram(console, state, terminal.get());
  } catch (const ProgramStop& ending) {
    stop = ending;
  }
  RunEndSequence(stop, console, terminal.get(), keyboard_is_terminal && screen_is_terminal);
  return ExitStatus(stop);
}

}  // namespace velmarik
