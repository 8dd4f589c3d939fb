// The two globals of the program: the current database file's name and the menu choice.
#pragma once

#include <cstdint>
#include <string>

namespace velmarik {

inline constexpr const char* kDefaultDatabaseFileName = "Velmarik";

struct ProgramState {
  // The name as the user typed it; relative names are in the current directory.
  // Every run starts with the default; the name is never saved.
  std::string DatabaseFileName = kDefaultDatabaseFileName;
  std::int16_t MenuChoice = 0;
};

}  // namespace velmarik
