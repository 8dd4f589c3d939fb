/*
 * Prepares the screen rows for an operation's text.
 */
#include "console/work_area.hpp"

#include "console/console.hpp"

namespace velmarik {

void StartWorkArea(Console& console, std::string_view hint, int top_row) {
  console.MoveCursor(25, 1);
  console.PrintString(hint, ItemEnd::Stay);
  // Comes last, as it takes the cursor off row 25.
  console.SetScrollArea(top_row, 23);
}

}  // namespace velmarik
