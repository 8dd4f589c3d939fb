// PrintCitations: the PRINT operation. After a confirmation on the bottom row it
// prints every whole record of the database file as one paged report: a header,
// eight lines per citation, a page line and a form feed after every fifth
// citation, and at the end the exact total of the amounts received.
#pragma once

#include <string>

#include "db/citation_store.hpp"

namespace velmarik {

class Console;

void PrintCitations(Console& console, const StoreName& database);

}  // namespace velmarik
