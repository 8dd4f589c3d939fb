#include "app/main_program.hpp"

#include <string>

#include "app/main_menu.hpp"
#include "app/menu_choices.hpp"
#include "app/program_state.hpp"
#include "app/status_header.hpp"
#include "console/console.hpp"
#include "console/prompted_input.hpp"
#include "db/citation_store.hpp"

namespace velmarik {

namespace {

void ShowIntroduction(Console& console) {
  console.PrintString("This is a simple database program that tracks parking tickets for a",
                      ItemEnd::NewLine);
  console.PrintString("small police department", ItemEnd::NewLine);
  for (int i = 0; i < 3; ++i) console.PrintString("", ItemEnd::NewLine);
  std::string scratch;
  PromptedInput(console, "press enter to continue", &scratch);
}

}  // namespace

void RunMainProgram(Console& console, ProgramState& state) {
  console.ClearScreen();
  TouchCitationStore(state.Database(), StoreAccess::Record);
  // Caps Lock is emulated by the terminal's keyboard: while it is on, typed letters
  // have their case inverted. Choice 7 switches it off.
  console.Terminal().SetCapsLock(true);
  ShowIntroduction(console);
  DrawStatusHeader(console);
  // The loop ends with choice 7, whose operation ends the program.
  for (;;) {
    MainMenu(console, state.DatabaseFileName, state.MenuChoice);
    const MenuChoice& choice = *FindMenuChoice(state.MenuChoice);
    if (choice.mode_label != nullptr) {
      console.MoveCursor(3, 47);
      console.PrintString(choice.mode_label, ItemEnd::NewLine);
    }
    choice.operation(console, state);
  }
}

}  // namespace velmarik
