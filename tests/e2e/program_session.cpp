#include "program_session.hpp"

#include <gtest/gtest.h>

namespace velmarik::e2e {

LaunchOptions ProgramSession::Options() const {
  LaunchOptions options;
  options.program = VELMARIK_BINARY;
  options.working_directory = directory.Path().string();
  // Reports go to a file in the scratch directory, never to a real printer.
  options.environment["VELMARIK_PRINTER"] = (directory / "printer.out").string();
  return options;
}

bool ProgramSession::Start(const LaunchOptions& options) { return terminal.Start(options); }

bool ProgramSession::PassIntroduction() {
  if (!terminal.WaitForTextAt(6, 1, "press enter to continue")) return false;
  terminal.Type("\r");
  return true;
}

bool ProgramSession::StartAtMenu() { return Start() && PassIntroduction() && WaitForMenu(); }

bool ProgramSession::WaitForMenu(int prompt_row) {
  return terminal.WaitUntil(
      [&] {
        return terminal.RowTextTrimmed(prompt_row) + "  " == kMenuPrompt && terminal.TextAt(3, 47, 6) == "SELECT" &&
               terminal.CursorPosition() == std::pair(prompt_row, 16) && terminal.CursorVisible();
      },
      TerminalHarness::kDefaultTimeout, "the menu prompt on row " + std::to_string(prompt_row));
}

void ProgramSession::Choose(int choice) { terminal.Type(std::to_string(choice) + "\r"); }

bool ProgramSession::Quit() {
  Choose(7);
  return terminal.WaitForExit() == 0;
}

std::optional<int> ProgramSession::PressKeyUntilExit() {
  for (int attempt = 0; attempt < 50; ++attempt) {
    terminal.Type(" ");
    if (terminal.Poll([&] { return !terminal.Running(); }, 200ms)) return terminal.WaitForExit();
  }
  ADD_FAILURE() << "the program did not end after a key\n" << terminal.Dump();
  return std::nullopt;
}

bool ProgramSession::ModesRestored() const {
  const TerminalModes now = terminal.CurrentModes();
  if (now == terminal.ModesAtStart()) return true;
  ADD_FAILURE() << "terminal modes changed: " << terminal.ModesAtStart().Describe() << " -> " << now.Describe();
  return false;
}

std::string InterpreterScript(const std::string& marker) {
  return "#!/bin/sh\nprintf '%s\\n' '" + marker + "'\nread line\nprintf 'read:%s\\n' \"$line\"\n";
}

}  // namespace velmarik::e2e
