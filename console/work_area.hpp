// The frame of the menu and of each operation: what the user is to do, on the bottom
// row, and the rows between the header and the lower rule in which the text scrolls.
#pragma once

#include <string_view>

namespace velmarik {

class Console;

// Writes `hint` at the start of row 25 (the rest of the row keeps what it held) and
// makes rows `top_row` to 23 the scroll area; the cursor is then at its top.
void StartWorkArea(Console& console, std::string_view hint, int top_row);

}  // namespace velmarik
