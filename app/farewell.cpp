/*
 * Builds the farewell frame as strings and prints nothing itself; the menu's Quit prints what
 * FarewellLines returns. Both helpers take their width from kInnerWidth, which keeps the right
 * edge straight.
 */
#include "app/farewell.hpp"

#include <string_view>

namespace velmarik {

namespace {

constexpr char kTopLeft = '\xC9';      // double-line box corners and bars, code page 437
constexpr char kTopRight = '\xBB';
constexpr char kBottomLeft = '\xC8';
constexpr char kBottomRight = '\xBC';
constexpr char kHorizontal = '\xCD';
constexpr char kVertical = '\xBA';
constexpr std::size_t kInnerWidth = 73;

// Cuts a notice at 73 characters and pads a shorter one with blanks, so the right bar is the 75th
// character either way; an empty notice gives a blank row between the bars.
std::string FramedLine(std::string_view notice) {
  std::string line(1, kVertical);
  line += notice.substr(0, kInnerWidth);
  line.resize(1 + kInnerWidth, ' ');
  line += kVertical;
  return line;
}

std::string RuleLine(char left, char right) {
  return std::string(1, left) + std::string(kInnerWidth, kHorizontal) + std::string(1, right);
}

}  // namespace

std::vector<std::string> FarewellLines() {
  return {
      RuleLine(kTopLeft, kTopRight),
      FramedLine("  VELMARIK  -  Parking Citations, version 1.0"),
      FramedLine("  A citation database for the records office of a small police force."),
      FramedLine("  Every citation entered was saved to its database file as it was typed."),
      FramedLine("  Written and maintained by the VELMARIK developers."),
      FramedLine(""),
      FramedLine("  Thank you for using VELMARIK. Start it again to add more citations."),
      FramedLine(""),
      RuleLine(kBottomLeft, kBottomRight),
  };
}

}  // namespace velmarik
