// The record viewer: every whole record of the current file, in file order, with a
// pause after each.
#pragma once

#include <string>

namespace velmarik {

class Console;

void ViewCitations(Console& console, const std::string& database_file_name);

}  // namespace velmarik
