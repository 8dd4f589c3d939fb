// Item placement shared by the screen and the printer, measured against a line
// width and a column counted from 0 (the screen's column minus one).
#pragma once

#include <cstddef>

namespace velmarik {

inline constexpr int kZoneWidth = 14;
inline constexpr int kLineWidth = 80;

// FitsOnLine: true when an item of `length` characters must start on a new line.
bool ItemNeedsNewLine(int column, std::size_t length, int width = kLineWidth);
// NextZone: the number of blanks to the next zone (1 to 14), or -1 when the line
// must end instead because the next zone would not have 14 columns left.
int ZoneBlanks(int column, int width = kLineWidth);

}  // namespace velmarik
