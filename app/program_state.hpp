// The two globals of the program: the current database file's name and the menu choice.
#pragma once

#include <cstdint>
#include <string>

#include "db/file_selection.hpp"

namespace velmarik {

struct ProgramState {
  // The name as the user typed it; relative names are in the current directory.
  // Every run starts with the default; the name is never saved.
  std::string DatabaseFileName{kDefaultDatabaseName};
  std::int16_t MenuChoice = 0;
};

}  // namespace velmarik
