// The main menu: row 3's values, the menu in the scroll area and the reading of a
// choice.
#pragma once

#include <cstdint>
#include <string>

namespace velmarik {

class Console;

// Writes row 3's values and the menu, and reads the number of one of the menu's
// choices (MenuChoices, 1 to 7) into `choice`.
// On return the scroll area is the whole screen and rows 5 to 23 and 25 are blank.
void MainMenu(Console& console, const std::string& database_file_name, std::int16_t& choice);

}  // namespace velmarik
