#include "app/menu_choices.hpp"

#include <string>

#include "app/command_interpreter.hpp"
#include "app/farewell.hpp"
#include "app/program_state.hpp"
#include "app/status_header.hpp"
#include "console/console.hpp"
#include "console/program_stop.hpp"
#include "db/file_selection.hpp"
#include "ops/citation_entry.hpp"
#include "ops/citation_report.hpp"
#include "ops/record_viewer.hpp"
#include "ops/search.hpp"

namespace velmarik {

namespace {

void Add(Console& console, ProgramState& state) {
  AddCitations(console, state.Database());
}

void View(Console& console, ProgramState& state) {
  ViewCitations(console, state.Database());
}

void Print(Console& console, ProgramState& state) {
  PrintCitations(console, state.Database());
}

void Search(Console& console, ProgramState& state) {
  SearchCitations(console, state.Database());
}

void Change(Console& console, ProgramState& state) {
  ChangeDatabaseFile(console, state.DatabaseFileName, state.DatabaseServer);
}

// The interpreter may leave anything on the screen: the header is drawn anew.
void ExitTemporarily(Console& console, ProgramState&) {
  console.ClearScreen();
  RunCommandInterpreter(console);
  DrawStatusHeader(console);
}

// The farewell screen stays on the terminal; Caps Lock goes off as the program ends.
[[noreturn]] void Quit(Console& console, ProgramState&) {
  console.ClearScreen();
  for (const std::string& line : FarewellLines()) console.PrintString(line, ItemEnd::NewLine);
  console.PrintString("", ItemEnd::NewLine);
  console.Terminal().SetCapsLock(false);
  ProgramEnd();
}

// Each mode label is six characters, so that it covers the one before it.
constexpr MenuChoice kChoices[] = {
    {1, "ADD   ", "  1) ADD entries to parking database and save on disk", Add},
    {2, "VIEW  ", "  2) VIEW contents of parking database on screen", View},
    {3, "PRINT ", "  3) PRINT parking database on system printer", Print},
    {4, "SEARCH", "  4) SEARCH for a specific entry in parking database", Search},
    {5, "CHANGE", "  5) CHANGE parking database filename", Change},
    {6, nullptr, "  6) EXIT temporarily to DOS (type 'exit' to return)", ExitTemporarily},
    {7, "QUIT  ", "  7) QUIT parking database program", Quit},
};

// The menu's prompt and hint ask for a number between 1 and 7.
constexpr bool NumberedOneToSeven() {
  int expected = 1;
  for (const MenuChoice& choice : kChoices) {
    if (choice.number != expected++) return false;
  }
  return expected == 8;
}
static_assert(NumberedOneToSeven());

}  // namespace

std::span<const MenuChoice> MenuChoices() { return kChoices; }

const MenuChoice* FindMenuChoice(std::int16_t number) {
  for (const MenuChoice& choice : kChoices) {
    if (choice.number == number) return &choice;
  }
  return nullptr;
}

}  // namespace velmarik
