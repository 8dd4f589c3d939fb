// ScreenPainter: turns the screen's change journal into the bytes that make the
// terminal show the same grid. It keeps its own copy of what the terminal shows, so
// a cell that did not change is never sent again, and it uses the terminal's scroll
// region when the grid scrolls. It does no I/O: the caller writes the bytes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "console/screen.hpp"

namespace velmarik {

// The terminal's control strings, as its description gives them (parameterised
// strings in terminfo notation; TerminalDescription reads them).
struct TerminalStrings {
  std::string clear;   // clear the screen and home the cursor
  std::string cup;     // cursor address
  std::string cr;      // carriage return
  std::string csr;     // change the scroll region
  std::string ind;     // scroll forward (a line feed at the region's bottom)
  std::string el;      // clear to the end of the line
  std::string bel;     // bell
  std::string sgr0;    // attributes off
  std::string bold;    // bold, for bright colours on an eight-colour terminal
  std::string setaf;   // foreground colour
  std::string setab;   // background colour
  std::string smacs;   // enter the line-drawing set
  std::string rmacs;   // leave the line-drawing set
  std::string acsc;    // pairs of (VT100 line-drawing letter, the terminal's byte)
  int colours = 0;     // colors
  bool bce = false;    // erased cells take the current background

  // The strings of an ANSI terminal with 16 colours, for when no description loads.
  static TerminalStrings Ansi();
};

// A parameterised string of the terminal with its parameters put in; empty for an
// empty format. The strings come without padding (TerminalDescription).
std::string ExpandCapability(const std::string& format, int first = 0, int second = 0);

// How glyphs reach the terminal.
enum class GlyphEncoding {
  Utf8,         // the Unicode characters of code page 437
  LineDrawing,  // ASCII, with box drawing from the terminal's line-drawing set
  Ascii,        // ASCII only
};

class ScreenPainter {
 public:
  ScreenPainter(TerminalStrings strings, GlyphEncoding encoding);

  // The terminal's size; the grid shows at its top left.
  void SetTerminalSize(int row_count, int column_count);

  // Appends the bytes that replay `changes` in order.
  void Paint(const std::vector<ScreenChange>& changes, std::string& out);
  // Appends the bytes that clear the terminal and draw all 25 rows of `screen`.
  void Repaint(const TextScreen& screen, std::string& out);
  // The next paint must be a full repaint: the terminal shows something unknown.
  void RequireRepaint();
  bool NeedsRepaint() const { return needs_repaint_; }

  // Appends the bytes that put the terminal's cursor at a grid position (a PastEnd
  // column shows at column 80).
  void MoveCursor(int row, int column, std::string& out);
  // Appends the bytes that give the terminal back its whole screen as scroll region
  // and its default colours, as the terminal had them before the program.
  void ReleaseTerminal(std::string& out);
  // Forgets where the terminal's cursor is, after someone else wrote to it.
  void ForgetCursor();
  // The bytes that give the terminal back whatever state the painter left it in and
  // put the cursor on the grid's last row: for an emergency, where nothing is known.
  std::string EmergencyRelease() const;

 private:
  struct Position {
    int row = 0;  // 0 when unknown
    int column = 0;
  };

  // Sends the cells that differ from what the terminal shows (all of them with
  // `force`).
  void PaintCells(int row, int column, const Cell* cells, int count, bool force,
                  std::string& out);
  // Where the cells `begin` to `end` of a run can end in an erase to the end of the
  // row instead of blanks: the index of the first blank of that tail, else `end`.
  int ErasableTail(int row, int column, const Cell* cells, int begin, int end) const;
  void PaintScroll(int top, int bottom, std::uint8_t colour, std::string& out);
  void SetColour(std::uint8_t colour, std::string& out);
  void PutGlyph(std::uint8_t code, std::string& out);
  void MoveTo(int row, int column, std::string& out);
  void SetScrollRegion(int top, int bottom, std::string& out);
  void LeaveLineDrawing(std::string& out);

  TerminalStrings strings_;
  GlyphEncoding encoding_;
  char line_drawing_[128] = {};  // VT100 letter -> the terminal's byte, 0 when missing
  int terminal_rows_ = kScreenRows;
  int terminal_columns_ = kScreenColumns;

  Cell shown_[kScreenRows][kScreenColumns];
  bool needs_repaint_ = true;
  Position cursor_;
  int foreground_ = -1;   // the terminal's foreground colour index, -1 when unknown
  bool bold_ = false;
  bool background_black_ = false;
  bool in_line_drawing_ = false;
  bool attributes_plain_ = false;  // the terminal's own colours, after a release
  int region_top_ = 0;    // the terminal's scroll region, 0 when unknown
  int region_bottom_ = 0;
};

}  // namespace velmarik
