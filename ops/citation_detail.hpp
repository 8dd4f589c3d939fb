// The seven screen lines that show one citation, shared by the viewer and the search.
#pragma once

namespace velmarik {

class Console;
struct CitationRecord;

// Prints the citation starting at the cursor, which stands at the start of a line;
// leaves colour 7 set and the cursor at the start of the next line.
void CitationDetail(Console& console, const CitationRecord& record);
// The line "Amount received: $" with the amount as a number item.
void AmountLine(Console& console, const CitationRecord& record);

}  // namespace velmarik
