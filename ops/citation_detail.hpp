// The seven screen lines that show one citation, shared by the viewer and the search,
// and the lines that the printed report writes the same way.
#pragma once

#include <initializer_list>
#include <string_view>

namespace velmarik {

class Console;
struct CitationRecord;

// Prints the citation starting at the cursor, which stands at the start of a line;
// leaves colour 7 set and the cursor at the start of the next line.
void CitationDetail(Console& console, const CitationRecord& record);
// The line "Amount received: $" with the amount as a number item.
void AmountLine(Console& console, const CitationRecord& record);

// The lines below print where the console prints now (the screen, or the printer
// once selected) and end the line.

// "Citation number:   " with the number as a number item.
void CitationNumberLine(Console& console, const CitationRecord& record);
// "Violator   : " with the last and the first name, trimmed, a comma between.
void ViolatorLine(Console& console, const CitationRecord& record);
// "City, State: " with the city and the state, trimmed, a comma between.
void CityStateLine(Console& console, const CitationRecord& record);

// One value of a line of labelled values: the label, then the value.
struct LabelledValue {
  std::string_view label;
  std::string_view value;
};
// `lead`, then each label and value; the zone moves after each value but the last
// put the next label on the next 14-column zone whatever the length of the value.
void LabelledValuesLine(Console& console, std::string_view lead, std::initializer_list<LabelledValue> values);

}  // namespace velmarik
