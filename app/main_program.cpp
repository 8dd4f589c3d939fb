#include "app/main_program.hpp"

#include <string>

#include "app/command_interpreter.hpp"
#include "app/farewell.hpp"
#include "app/main_menu.hpp"
#include "app/program_state.hpp"
#include "app/status_header.hpp"
#include "console/console.hpp"
#include "console/program_stop.hpp"
#include "console/prompted_input.hpp"
#include "console/terminal_session.hpp"
#include "db/database_file.hpp"
#include "db/file_selection.hpp"
#include "ops/citation_entry.hpp"
#include "ops/citation_report.hpp"
#include "ops/record_viewer.hpp"
#include "ops/search.hpp"

namespace velmarik {

namespace {

// Caps Lock is emulated by the terminal's keyboard: while it is on, typed letters
// have their case inverted.
void CapsLock(TerminalSession* terminal, bool on) {
  if (terminal != nullptr) terminal->SetCapsLock(on);
}

void ShowIntroduction(Console& console) {
  console.PrintString("This is a simple database program that tracks parking tickets for a",
                      ItemEnd::NewLine);
  console.PrintString("small police department", ItemEnd::NewLine);
  for (int i = 0; i < 3; ++i) console.PrintString("", ItemEnd::NewLine);
  std::string scratch;
  PromptedInput(console, "press enter to continue", &scratch);
}

void RunChoice(Console& console, ProgramState& state, TerminalSession* terminal) {
  switch (state.MenuChoice) {
    case 6:
      console.ClearScreen();
      RunCommandInterpreter(console, terminal);
      DrawStatusHeader(console);
      return;
    default:
      break;
  }
  console.MoveCursor(3, 47);
  console.PrintString(ModeLabel(state.MenuChoice), ItemEnd::NewLine);
  switch (state.MenuChoice) {
    case 1: AddCitations(console, state.DatabaseFileName); break;
    case 2: ViewCitations(console, state.DatabaseFileName); break;
    case 3: PrintCitations(console, state.DatabaseFileName); break;
    case 4: SearchCitations(console, state.DatabaseFileName); break;
    case 5: ChangeDatabaseFile(console, state.DatabaseFileName); break;
    default: break;
  }
}

[[noreturn]] void Quit(Console& console, TerminalSession* terminal) {
  console.ClearScreen();
  for (const std::string& line : FarewellLines()) console.PrintString(line, ItemEnd::NewLine);
  console.PrintString("", ItemEnd::NewLine);
  CapsLock(terminal, false);
  ProgramEnd();
}

}  // namespace

void RunMainProgram(Console& console, ProgramState& state, TerminalSession* terminal) {
  console.ClearScreen();
  TouchDatabaseFile(state.DatabaseFileName, FileAccess::RecordAccess);
  CapsLock(terminal, true);
  ShowIntroduction(console);
  DrawStatusHeader(console);
  for (;;) {
    MainMenu(console, state.DatabaseFileName, state.MenuChoice);
    if (state.MenuChoice == 7) break;
    RunChoice(console, state, terminal);
  }
  console.MoveCursor(3, 47);
  console.PrintString(ModeLabel(7), ItemEnd::NewLine);
  Quit(console, terminal);
}

}  // namespace velmarik
