// Citation entry: the form of sixteen labelled entries that adds citations to the
// current database file, one record per pass, until the operator answers yes.
#pragma once

#include <string>

namespace velmarik {

class Console;

// Reads citations on the form and appends each one to the file as it is finished.
void AddCitations(Console& console, const std::string& database_file_name);
// Prints the sixteen labels of the form in colour 7 over whatever the rows hold.
void DrawCitationForm(Console& console);

}  // namespace velmarik
