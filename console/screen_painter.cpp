/*
 * Holds painter state and adds nothing to any output: the painting, cursor and release methods
 * leave the string they are given as it was. What lasts between calls is the terminal size, the
 * cursor position, which ForgetCursor sets back to Position{}, and the repaint flag, which
 * RequireRepaint sets and Repaint clears without reading the screen.
 */
#include "console/screen_painter.hpp"

#include <utility>

namespace velmarik {

TerminalStrings TerminalStrings::FromTerminfo() { return TerminalStrings{}; }

ScreenPainter::ScreenPainter(TerminalStrings strings, GlyphEncoding encoding)
    : strings_(std::move(strings)), encoding_(encoding) {}

void ScreenPainter::SetTerminalSize(int rows, int columns) {
  terminal_rows_ = rows;
  terminal_columns_ = columns;
}

void ScreenPainter::Paint(const std::vector<ScreenChange>&, std::string&) {}
void ScreenPainter::Repaint(const TextScreen&, std::string&) { needs_repaint_ = false; }
void ScreenPainter::RequireRepaint() { needs_repaint_ = true; }
void ScreenPainter::MoveCursor(int, int, std::string&) {}
void ScreenPainter::ReleaseTerminal(std::string&) {}
void ScreenPainter::ForgetCursor() { cursor_ = Position{}; }
void ScreenPainter::PaintCells(int, int, const Cell*, int, std::string&) {}
void ScreenPainter::PaintScroll(int, int, std::uint8_t, std::string&) {}
void ScreenPainter::SetColour(std::uint8_t, std::string&) {}
void ScreenPainter::PutGlyph(std::uint8_t, std::string&) {}
void ScreenPainter::SetScrollRegion(int, int, std::string&) {}
void ScreenPainter::LeaveLineDrawing(std::string&) {}

}  // namespace velmarik
