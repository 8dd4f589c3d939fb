// PrintCitations: the PRINT operation. After a confirmation on the bottom row it
// prints every whole record of the database file as one paged report: a header,
// eight lines per citation, a page line and a form feed after every fifth
// citation, and at the end the exact total of the amounts received.
#pragma once

#include <cstdint>
#include <string>

namespace velmarik {

class Console;

void PrintCitations(Console& console, const std::string& database_file_name);

// An amount received in whole cents, rounded to the nearest cent (halves to even).
// False for an amount that is no finite number or lies beyond the 64-bit range.
bool AmountInCents(float amount, std::int64_t& cents);

}  // namespace velmarik
