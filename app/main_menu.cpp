#include "app/main_menu.hpp"

#include "console/console.hpp"
#include "console/prompted_input.hpp"
#include "console/text_functions.hpp"

namespace velmarik {

namespace {

constexpr const char* kMenuBody[] = {
    "",
    "SELECT an option:",
    "",
    "  1) ADD entries to parking database and save on disk",
    "  2) VIEW contents of parking database on screen",
    "  3) PRINT parking database on system printer",
    "  4) SEARCH for a specific entry in parking database",
    "  5) CHANGE parking database filename",
    "  6) EXIT temporarily to DOS (type 'exit' to return)",
    "  7) QUIT parking database program",
    "",
};

}  // namespace

const char* ModeLabel(int choice) {
  switch (choice) {
    case 1: return "ADD   ";
    case 2: return "VIEW  ";
    case 3: return "PRINT ";
    case 4: return "SEARCH";
    case 5: return "CHANGE";
    case 7: return "QUIT  ";
    default: return "SELECT";
  }
}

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
  console.MoveCursor(25, 1);
  console.PrintString("Type a number between 1 and 7 and press Enter...", ItemEnd::Stay);
  console.SetScrollArea(5, 23);
  console.ClearScrollArea();
  for (const char* line : kMenuBody) console.PrintString(line, ItemEnd::NewLine);
  // A number outside 1 to 7 is simply asked for again on the next row.
  while (choice < 1 || choice > 7) PromptedInput(console, "Choice (1-7):  ", &choice);
  console.ClearScrollArea();
  console.ResetScrollArea();
  console.MoveCursor(25, 1);
  console.PrintString(RepeatChar(80, " "), ItemEnd::Stay);
}

}  // namespace velmarik
