// The search: the citations whose plate or last name contains a text, ignoring the
// case of the letters a to z.
#pragma once

#include <string>

#include "db/citation_store.hpp"
#include <string_view>

namespace velmarik {

class Console;

// Asks for the category and the text, then shows every matching citation.
void SearchCitations(Console& console, const StoreName& database);
// True when `text` occurs anywhere in the whole `field`, pad blanks included, after
// both are upper-cased in a to z only. The empty text matches every field; a text
// longer than the field matches none.
bool MatchesSearch(std::string_view field, std::string_view text);

}  // namespace velmarik
