#include "app/main_menu.hpp"

#include "app/menu_choices.hpp"
#include "console/console.hpp"
#include "console/prompted_input.hpp"
#include "console/text_functions.hpp"
#include "console/work_area.hpp"

namespace velmarik {

namespace {

// The menu body above the choices' lines.
constexpr const char* kMenuHeading[] = {"", "SELECT an option:", ""};

}  // namespace

void MainMenu(Console& console, const std::string& database_file_name, std::int16_t& choice) {
  choice = 0;
  console.ResetScrollArea();
  console.MoveCursor(3, 16);
  console.PrintString(RepeatChar(16, " "), ItemEnd::NewLine);
  console.MoveCursor(3, 16);
  console.PrintString(database_file_name, ItemEnd::NewLine);
  console.MoveCursor(3, 47);
  console.PrintString("SELECT", ItemEnd::NewLine);
  console.MoveCursor(3, 76);
  console.PrintString(TimeText().substr(0, 5), ItemEnd::NewLine);
  // Only columns 1 to 48 are written: the rest of row 25 keeps what it held.
  StartWorkArea(console, "Type a number between 1 and 7 and press Enter...", 5);
  console.ClearScrollArea();
  for (const char* line : kMenuHeading) console.PrintString(line, ItemEnd::NewLine);
  for (const MenuChoice& offered : MenuChoices()) console.PrintString(offered.menu_line, ItemEnd::NewLine);
  console.PrintString("", ItemEnd::NewLine);
  // A number that names no choice is simply asked for again on the next row.
  while (FindMenuChoice(choice) == nullptr) PromptedInput(console, "Choice (1-7):  ", &choice);
  console.ClearScrollArea();
  console.ResetScrollArea();
  console.MoveCursor(25, 1);
  console.PrintString(RepeatChar(80, " "), ItemEnd::Stay);
}

}  // namespace velmarik
