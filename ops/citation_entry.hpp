// Citation entry: the form of sixteen labelled entries that adds citations to the
// current database, one record per pass, until the operator answers yes.
#pragma once

#include <string>

#include "db/citation_store.hpp"

namespace velmarik {

class Console;

// Reads citations on the form and appends each one to the database as it is finished.
void AddCitations(Console& console, const StoreName& database);
// Prints the sixteen labels of the form in colour 7 over whatever the rows hold.
void DrawCitationForm(Console& console);

}  // namespace velmarik
