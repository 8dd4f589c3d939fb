// The globals of the program: the current database (a file's name, or a server and a
// table's name) and the menu choice.
#pragma once

#include <cstdint>
#include <string>

#include "db/citation_store.hpp"
#include "db/file_selection.hpp"

namespace velmarik {

struct ProgramState {
  // The name as the user typed it; relative names are in the current directory.
  // Every run starts with the default; the name is never saved.
  std::string DatabaseFileName{kDefaultDatabaseName};
  // The server's connection URI when the database is a table there; empty for a file.
  std::string DatabaseServer;
  std::int16_t MenuChoice = 0;

  StoreName Database() const { return StoreName(DatabaseServer, DatabaseFileName); }
};

}  // namespace velmarik
