// VELMARIK: the parking-citation database of a small police department.
#include <clocale>

#include "app/program.hpp"

int main() {
  // The locale decides how the screen's glyphs are sent to the terminal.
  std::setlocale(LC_ALL, "");
  return velmarik::RunProgram();
}
