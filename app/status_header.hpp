// The status header: the frame's labels and rule lines on rows 1 to 4, and the rule
// line of row 24.
#pragma once

namespace velmarik {

class Console;

// Clears the whole screen and draws the header's labels and rule lines (rows 1 to 4)
// and the rule line of row 24, in light blue. Row 3's values are written by the menu.
void DrawStatusHeader(Console& console);

}  // namespace velmarik
