#include "console/print_zone.hpp"

namespace velmarik {

bool ItemNeedsNewLine(int column, std::size_t length, int width) {
  // An item at the start of a line never moves, however long it is; elsewhere it
  // moves when it is longer than the columns left on the line.
  if (column == 0) return false;
  int left = width - column;
  return left < 0 || length > static_cast<std::size_t>(left);
}

int ZoneBlanks(int column, int width) {
  int blanks = kZoneWidth - column % kZoneWidth;
  // The move only happens when the next zone still has a full zone's width left.
  if (blanks + kZoneWidth > width - column) return -1;
  return blanks;
}

}  // namespace velmarik
