// Item placement shared by the screen and the printer, measured against a line
// width and a column counted from 0 (the screen's column minus one).
#pragma once

#include <cstddef>

namespace velmarik {

inline constexpr int kZoneWidth = 14;
inline constexpr int kLineWidth = 80;

// FitsOnLine: true when an item of `length` characters must start on a new line.
constexpr bool ItemNeedsNewLine(int column, std::size_t length, int width = kLineWidth) {
  // An item at the start of a line never moves, however long it is; elsewhere it
  // moves when it is longer than the columns left on the line.
  if (column == 0) return false;
  int left = width - column;
  return left < 0 || length > static_cast<std::size_t>(left);
}

// NextZone: the number of blanks to the next zone (1 to 14), or -1 when the line
// must end instead because the next zone would not have 14 columns left.
constexpr int ZoneBlanks(int column, int width = kLineWidth) {
  int blanks = kZoneWidth - column % kZoneWidth;
  // The move only happens when the next zone still has a full zone's width left.
  if (blanks + kZoneWidth > width - column) return -1;
  return blanks;
}

}  // namespace velmarik
