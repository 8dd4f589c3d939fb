// The record viewer: every whole record of the current file, in file order, with a
// pause after each.
#pragma once

#include <string>

#include "db/citation_store.hpp"

namespace velmarik {

class Console;

void ViewCitations(Console& console, const StoreName& database);

}  // namespace velmarik
