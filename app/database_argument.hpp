// The DATABASE of a command line (or of VELMARIK_DATABASE): a file's name, or a
// server's connection URI with an optional "#TABLE". A URI that libpq cannot read is
// a problem of the command line, told before the terminal is touched.
#pragma once

#include <optional>
#include <string>

#include "db/citation_store.hpp"

namespace velmarik {

struct DatabaseArgument {
  StoreName store;
  // The database as messages show it: control characters as "?", no password.
  std::string shown;
  // What is wrong with a server's URI; empty when nothing is.
  std::string problem;
};

// The default file when `database` is none.
DatabaseArgument ReadDatabaseArgument(const std::optional<std::string>& database);

// Writes "*" over each password of a server's URI in the program's own arguments,
// once they are read: every user of the PC can read a program's arguments (ps,
// /proc/PID/cmdline) for as long as it runs.
void HidePasswordsInArguments(int argc, char** argv);

}  // namespace velmarik
