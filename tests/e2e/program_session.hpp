// One run of the program in its own scratch directory and terminal, with the steps
// that most tests share: passing the introduction, reaching the menu, quitting.
#pragma once

#include <map>
#include <string>

#include "scratch_directory.hpp"
#include "terminal_harness.hpp"

namespace velmarik::e2e {

inline constexpr const char* kMenuPrompt = "Choice (1-7):  ";
inline constexpr const char* kMenuHint = "Type a number between 1 and 7 and press Enter...";
inline constexpr const char* kKeyRequest = "Hit any key to return to system";

class ProgramSession {
 public:
  ScratchDirectory directory;
  TerminalHarness terminal;

  // The launch options of the program in the scratch directory; a test adds to them.
  LaunchOptions Options() const;
  bool Start() { return Start(Options()); }
  bool Start(const LaunchOptions& options);
  // Waits for the introduction's prompt and answers it with Enter.
  bool PassIntroduction();
  // Start, introduction and the first menu.
  bool StartAtMenu();
  // Waits until the menu waits for a choice: its prompt on `prompt_row`, "SELECT" shown,
  // the cursor visible behind the prompt.
  bool WaitForMenu(int prompt_row = 16);
  // Types a choice and Enter at the menu.
  void Choose(int choice);
  // Chooses 7 and waits for the program to end; true when it ended with exit status 0.
  bool Quit();
  // Presses a key until the program, waiting at its key request, ends. It discards the
  // keys typed during its short pause, so one key may not be enough.
  std::optional<int> PressKeyUntilExit();
  // True when the terminal modes equal those at the start.
  bool ModesRestored() const;
};

// The exit statuses of the endings: the error's number after an error report (found
// here from its message), 130 after a break, 128 + the signal's number after a signal.
inline constexpr int kBreakExitStatus = 130;
int ErrorExitStatus(const std::string& message);
inline int SignalExitStatus(int signal_number) { return 128 + signal_number; }

// A script for COMSPEC that shows a marker, reads one line and shows what it read.
std::string InterpreterScript(const std::string& marker);

}  // namespace velmarik::e2e
