// The seven choices of the main menu in one table: the number the operator types,
// the mode label that row 3 shows while the choice runs, the line of the menu that
// offers it, and what it does. The menu, the check of a typed number and the main
// loop all read this table.
#pragma once

#include <cstdint>
#include <span>

namespace velmarik {

class Console;
struct ProgramState;

struct MenuChoice {
  std::int16_t number;
  // Written at row 3, column 47 before the operation runs; none for choice 6,
  // where "SELECT" stays.
  const char* mode_label;
  // The line of the menu body that offers the choice.
  const char* menu_line;
  // Returns to the menu when done, except choice 7's, which ends the program.
  void (*operation)(Console& console, ProgramState& state);
};

// The choices in the menu's order, numbered 1 to 7.
std::span<const MenuChoice> MenuChoices();

// The choice that a typed number names; null for a number that names none.
const MenuChoice* FindMenuChoice(std::int16_t number);

}  // namespace velmarik
