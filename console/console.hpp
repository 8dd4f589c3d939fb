// Console: the screen, the keyboard, the printer and the terminal of one run,
// and the print items routed to the screen or, for one statement, to the printer.
#pragma once

#include <cstdint>
#include <string_view>

#include "console/keys.hpp"
#include "console/printer_control.hpp"
#include "console/screen.hpp"
#include "console/terminal_control.hpp"

namespace velmarik {

class Console {
 public:
  Console(KeySource& keys, PrinterControl& printer, TerminalControl& terminal)
      : keys_(keys), printer_(printer), terminal_(terminal) {}

  TextScreen& Screen() { return screen_; }
  KeySource& Keys() { return keys_; }
  PrinterControl& Printer() { return printer_; }
  TerminalControl& Terminal() { return terminal_; }

  // Screen operations.
  void ClearScreen() { screen_.ClearScreen(); }
  void ClearScrollArea() { screen_.ClearScrollArea(); }
  void MoveCursor(int row, int column) { screen_.MoveCursor(row, column); }
  void SetForeground(int colour) { screen_.SetForeground(colour); }
  void SetScrollArea(int top, int bottom) { screen_.SetScrollArea(top, bottom); }
  void ResetScrollArea() { screen_.ResetScrollArea(); }

  // Routes the next print statement, up to and including its NewLine item, to the printer.
  void SelectPrinter() { printer_selected_ = true; }
  // Drops the routing of an unfinished statement (before an error report).
  void DropPrinterRouting() { printer_selected_ = false; }

  // Print items, to the printer while it is selected, else to the screen. A number
  // item is its number text (console/number_text.hpp) and one trailing blank; these
  // are the program's only number items.
  void PrintString(std::string_view text, ItemEnd end);
  void PrintSingle(float value, ItemEnd end);
  // A whole number of any size as a number item (exact record counts and page numbers).
  void PrintWholeNumber(std::int64_t value, ItemEnd end);
  // A number item with a ready-made number text (sign character and digits).
  void PrintNumberText(std::string_view number_text, ItemEnd end);

 private:
  TextScreen screen_;
  KeySource& keys_;
  PrinterControl& printer_;
  TerminalControl& terminal_;
  bool printer_selected_ = false;
};

}  // namespace velmarik
