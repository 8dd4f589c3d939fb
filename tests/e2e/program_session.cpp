/*
 * Takes one run of the program through its usual steps, so that a test can begin at a known
 * screen. The scratch directory supplies the launch settings, the terminal gets them, and
 * StartAtMenu chains start, introduction and menu, stopping at the first step that fails. Choose
 * types without looking at the screen, so the menu must already be waiting, as WaitForMenu
 * confirms. A key request that does not end, changed modes and an unknown message are recorded as
 * test failures besides the returned value.
 */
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
        // Trimming takes the prompt's two closing blanks, so they are put back for the comparison;
        // a row with a choice already typed does not match. The prompt has 15 characters, hence
        // the cursor in column 16.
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
  // Fifty tries of up to 200 ms each limit the wait to about ten seconds.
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

int ErrorExitStatus(const std::string& message) {
  static const std::map<std::string, int> kNumbers = {
      {"Illegal function call", 5}, {"Overflow", 6},         {"Out of memory", 7},
      {"Device timeout", 24},       {"Device fault", 25},    {"Out of paper", 27},
      {"Bad file name or number", 52}, {"File not found", 53}, {"Device I/O error", 57},
      {"Disk full", 61},            {"Input past end of file", 62}, {"Bad record number", 63},
      {"Bad file name", 64},        {"Too many files", 67},  {"Device unavailable", 68},
      {"Permission denied", 70},    {"Disk not ready", 71},  {"Disk-media error", 72},
      {"Path/File access error", 75}, {"Path not found", 76},
  };
  // The key is the bare message, without the module and address that follow it on the screen.
  auto found = kNumbers.find(message);
  if (found == kNumbers.end()) {
    ADD_FAILURE() << "no error number for the message \"" << message << "\"";
    return -1;
  }
  return found->second;
}

std::string InterpreterScript(const std::string& marker) {
  return "#!/bin/sh\nprintf '%s\\n' '" + marker + "'\nread line\nprintf 'read:%s\\n' \"$line\"\n";
}

}  // namespace velmarik::e2e
