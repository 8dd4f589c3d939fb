// The search: the citations whose plate or last name contains a text, ignoring the
// case of the letters a to z. A text matches when it occurs anywhere in the whole
// field, pad blanks included, after both are upper-cased in a to z only; the empty
// text matches every field, and a text longer than the field matches none.
#pragma once

#include "db/citation_store.hpp"

namespace velmarik {

class Console;

// Asks for the category and the text, then shows every matching citation.
void SearchCitations(Console& console, const StoreName& database);

}  // namespace velmarik
