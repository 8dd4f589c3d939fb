#include "console/console.hpp"

#include <string>

#include "console/number_text.hpp"

namespace velmarik {

void Console::PrintString(std::string_view text, ItemEnd end) {
  if (printer_selected_) {
    if (end == ItemEnd::NewLine) printer_selected_ = false;
    printer_.PrintString(text, end);
    return;
  }
  screen_.PrintString(text, end);
}

// Every number item of the program is built here: its text and one trailing blank,
// placed by the item rules wherever the statement goes.
void Console::PrintNumberText(std::string_view number_text, ItemEnd end) {
  std::string item(number_text);
  item += ' ';
  PrintString(item, end);
}

void Console::PrintSingle(float value, ItemEnd end) { PrintNumberText(SingleText(value), end); }

void Console::PrintWholeNumber(std::int64_t value, ItemEnd end) {
  PrintNumberText(WholeNumberText(value), end);
}

}  // namespace velmarik
