/*
 * Draws the fixed frame on a cleared screen, with gaps in row 3 for the values that MainMenu
 * writes later.
 */
#include "app/status_header.hpp"

#include "console/console.hpp"
#include "console/text_functions.hpp"

namespace velmarik {

namespace {
constexpr int kHeaderColour = 9;
constexpr int kNormalColour = 7;
}  // namespace

void DrawStatusHeader(Console& console) {
  console.ClearScreen();
  console.SetForeground(kHeaderColour);
  console.PrintString("                      P A R K I N G  C I T A T I O N S  ", ItemEnd::Stay);
  console.PrintString("version 1.0", ItemEnd::NewLine);
  console.PrintString("", ItemEnd::NewLine);
  // The trailing blanks place the next label: MainMenu writes at columns 16, 47 and 76, so another
  // length here would misalign labels and values.
  console.PrintString("Current file:                  ", ItemEnd::Stay);
  console.PrintString("Current mode:                ", ItemEnd::Stay);
  console.PrintString("Current time:", ItemEnd::NewLine);
  // 80 hyphens fill row 4; the line end then moves to row 5 without an empty row.
  console.PrintString(RepeatChar(80, "-"), ItemEnd::NewLine);
  console.MoveCursor(24, 1);
  console.PrintString(RepeatChar(80, "-"), ItemEnd::Stay);
  // Without this, text printed after the header would keep its colour.
  console.SetForeground(kNormalColour);
}

}  // namespace velmarik
