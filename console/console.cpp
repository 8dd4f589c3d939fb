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

void Console::PrintNumberText(std::string_view number_text, ItemEnd end) {
  if (printer_selected_) {
    if (end == ItemEnd::NewLine) printer_selected_ = false;
    printer_.PrintNumberText(number_text, end);
    return;
  }
  std::string item(number_text);
  item += ' ';
  screen_.PrintString(item, end);
}

void Console::PrintSingle(float value, ItemEnd end) { PrintNumberText(SingleText(value), end); }

void Console::PrintWholeNumber(std::int64_t value, ItemEnd end) {
  PrintNumberText(WholeNumberText(value), end);
}

}  // namespace velmarik
