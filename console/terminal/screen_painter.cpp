/*
 * Turns changes to a text screen into terminal control strings and glyphs, appended to the
 * caller's string. To send little it keeps a model of the terminal: shown_ holds the displayed
 * cells, other fields the cursor, colours, scroll region and character set, and output is mostly
 * what the model lacks. Paint carries the model forward, Repaint rebuilds it from a whole screen,
 * and ReleaseTerminal undoes the modes set. Output that bypasses the painter puts the model out of
 * step: RequireRepaint with a later Repaint, or ForgetCursor when only the cursor moved, brings it
 * back.
 */
#include "console/terminal/screen_painter.hpp"

#include <term.h>

#include <algorithm>
#include <utility>

#include "console/cp437.hpp"

namespace velmarik {

namespace {

// The terminal numbers its eight colours differently from the PC: its 1 is red and
// its 4 blue.
constexpr int kTerminalColour[8] = {0, 4, 2, 6, 1, 5, 3, 7};

// Unchanged cells between two changed runs are sent again when that is shorter than
// a cursor move.
constexpr int kLargestGap = 4;

// Codes that show as nothing but background: their foreground colour does not show.
bool LooksBlank(std::uint8_t code) { return code == 32 || code == 0 || code == 255; }

// Compares what is seen, not the bytes. The high four bits of a colour are left out because
// SetColour paints on black whatever they say, so 0x1F and 0x0F look alike. Two different blank
// codes, such as 32 and 0, still count as a change.
bool LooksAlike(const Cell& a, const Cell& b) {
  if (a.code != b.code) return false;
  return LooksBlank(a.code) || (a.colour & 15) == (b.colour & 15);
}

}  // namespace

// A capability the terminal lacks, or one that tiparm rejects, gives an empty string, so callers
// append the result without checking it.
std::string ExpandCapability(const std::string& format, int first, int second) {
  if (format.empty()) return {};
  const char* expanded = tiparm(format.c_str(), first, second);
  return expanded != nullptr ? std::string(expanded) : std::string();
}

TerminalStrings TerminalStrings::Ansi() {
  TerminalStrings strings;
  strings.clear = "\x1b[H\x1b[2J";
  strings.cup = "\x1b[%i%p1%d;%p2%dH";
  strings.cr = "\r";
  strings.csr = "\x1b[%i%p1%d;%p2%dr";
  strings.ind = "\n";
  strings.el = "\x1b[K";
  strings.bel = "\a";
  strings.sgr0 = "\x1b[m";
  strings.bold = "\x1b[1m";
  // Colours 0 to 7 become 30 to 37 and 8 to 15 become 90 to 97: 4 ends in "34m", 9 in "91m".
  strings.setaf = "\x1b[%?%p1%{8}%<%t3%p1%d%e9%p1%{8}%-%d%;m";
  strings.setab = "\x1b[4%p1%dm";
  strings.smacs = "\x1b(0";
  strings.rmacs = "\x1b(B";
  strings.acsc = "``aaffggjjkkllmmnnooqqssttuuvvwwxx~~";
  strings.colours = 16;
  // With bce false a repaint draws every cell after the clear, and el is not used.
  strings.bce = false;
  return strings;
}

ScreenPainter::ScreenPainter(TerminalStrings strings, GlyphEncoding encoding)
    : strings_(std::move(strings)), encoding_(encoding) {
  const std::string& map = strings_.acsc;
  // acsc is a list of pairs: a line-drawing letter, then the byte this terminal wants for it. An
  // odd last byte has no partner and is skipped.
  for (std::size_t i = 0; i + 1 < map.size(); i += 2) {
    auto letter = static_cast<unsigned char>(map[i]);
    if (letter < 128) line_drawing_[letter] = map[i + 1];
  }
  // Both switches are needed; with an empty map PutGlyph falls back to Cp437Ascii.
  if (strings_.smacs.empty() || strings_.rmacs.empty()) {
    for (char& byte : line_drawing_) byte = '\0';
  }
  // Zero colours makes SetColour return before the colour strings, leaving bold as the only sign
  // of a bright colour.
  if (strings_.setaf.empty()) strings_.colours = 0;
}

void ScreenPainter::SetTerminalSize(int row_count, int column_count) {
  // The known region no longer fits a new height. Row 0 matches no real row, so the next use of
  // the region sends it again.
  if (row_count != terminal_rows_) region_top_ = region_bottom_ = 0;
  terminal_rows_ = row_count;
  terminal_columns_ = column_count;
}

void ScreenPainter::RequireRepaint() {
  needs_repaint_ = true;
  cursor_ = Position{};
}

void ScreenPainter::ForgetCursor() { cursor_ = Position{}; }

void ScreenPainter::Paint(const std::vector<ScreenChange>& changes, std::string& out) {
  // Order matters: a scroll shifts shown_, and later cells are compared with the shifted rows.
  for (const ScreenChange& change : changes) {
    switch (change.kind) {
      case ScreenChange::Kind::Cells:
        PaintCells(change.row, change.column, change.cells.data(),
                   static_cast<int>(change.cells.size()), false, out);
        break;
      case ScreenChange::Kind::Scroll:
        PaintScroll(change.row, change.bottom, change.colour, out);
        break;
      case ScreenChange::Kind::Bell:
        out += strings_.bel;
        break;
    }
  }
}

void ScreenPainter::Repaint(const TextScreen& screen, std::string& out) {
  LeaveLineDrawing(out);
  out += strings_.sgr0;
  // sgr0 dropped the colours, so these values make the SetColour below send them again.
  foreground_ = -1;
  bold_ = false;
  background_black_ = false;
  if (!strings_.csr.empty()) SetScrollRegion(1, terminal_rows_, out);
  // With the background black, a terminal that erases in the current background
  // shows black blanks after the clear; others need every cell drawn.
  SetColour(7, out);
  out += strings_.clear;
  cursor_ = Position{1, 1};
  bool cleared_black = strings_.bce && !strings_.clear.empty();
  for (int row = 1; row <= kScreenRows; ++row) {
    Cell cells[kScreenColumns];
    for (int column = 1; column <= kScreenColumns; ++column) {
      cells[column - 1] = screen.CellAt(row, column);
      shown_[row - 1][column - 1] = Cell{};
    }
    PaintCells(row, 1, cells, kScreenColumns, !cleared_black, out);
  }
  needs_repaint_ = false;
}

void ScreenPainter::MoveCursor(int row, int column, std::string& out) {
  if (column > kScreenColumns) column = kScreenColumns;
  MoveTo(row, column, out);
}

// Sends only what is still in force, so a second call with no painting in between adds nothing.
void ScreenPainter::ReleaseTerminal(std::string& out) {
  LeaveLineDrawing(out);
  if (!strings_.csr.empty() &&
      (region_top_ != 1 || region_bottom_ != terminal_rows_)) {
    SetScrollRegion(1, terminal_rows_, out);
  }
  // The terminal's own colours are back once sgr0 went out and no colour since.
  if (foreground_ != -1 || bold_ || background_black_ || !attributes_plain_) {
    out += strings_.sgr0;
  }
  foreground_ = -1;
  bold_ = false;
  background_black_ = false;
  attributes_plain_ = true;
}

// Relies on no tracked state except the terminal height and changes none, so it sends the resets
// even where they may not be needed. The cursor move comes last because setting the region may
// home the cursor.
std::string ScreenPainter::EmergencyRelease() const {
  std::string out;
  if (encoding_ == GlyphEncoding::LineDrawing) out += strings_.rmacs;
  if (!strings_.csr.empty()) out += ExpandCapability(strings_.csr, 0, terminal_rows_ - 1);
  out += strings_.sgr0;
  out += ExpandCapability(strings_.cup, std::min(kScreenRows, terminal_rows_) - 1, 0);
  return out;
}

void ScreenPainter::PaintCells(int row, int column, const Cell* cells, int count, bool force,
                               std::string& out) {
  Cell* shown = shown_[row - 1];
  int last = count;
  // Clips at the right edge: with 80 columns, 5 cells from column 79 are cut to 2.
  if (column - 1 + last > kScreenColumns) last = kScreenColumns - (column - 1);
  int i = 0;
  while (i < last) {
    if (!force && LooksAlike(shown[column - 1 + i], cells[i])) {
      ++i;
      continue;
    }
    // A run of changed cells, taking in short stretches of unchanged ones.
    int end = i + 1;
    for (int next = end; next < last; ++next) {
      if (force || !LooksAlike(shown[column - 1 + next], cells[next])) {
        // Changes at indexes 0 and 5 have 4 unchanged cells between them and form one run; at 0
        // and 6 the gap is 5 and a new run starts.
        if (next - end > kLargestGap) break;
        end = next + 1;
      }
    }
    int text_end = ErasableTail(row, column, cells, i, end);
    MoveTo(row, column + i, out);
    for (int k = i; k < text_end; ++k) {
      SetColour(cells[k].colour, out);
      PutGlyph(cells[k].code, out);
      shown[column - 1 + k] = cells[k];
    }
    if (text_end < end) {
      // Blanks up to the end of the row: one erase, in the black background.
      MoveTo(row, column + text_end, out);
      SetColour(cells[text_end].colour, out);
      out += strings_.el;
      for (int k = text_end; k < end; ++k) shown[column - 1 + k] = cells[k];
      // The erase does not move the cursor.
      cursor_ = Position{row, column + text_end};
    } else if (column + end - 1 >= kScreenColumns) {
      // After column 80 the terminal's cursor may wait to wrap or have wrapped: only
      // an absolute move is safe from there.
      cursor_ = Position{};
    } else {
      cursor_ = Position{row, column + end};
    }
    i = end;
  }
}

// Returns the index where the run's closing blanks can be replaced by one erase, or `end` when
// they cannot. The erase reaches the edge of the screen, so everything shown after the run must be
// blank already. With a three-byte el, 3 blanks are written out and 4 are erased.
int ScreenPainter::ErasableTail(int row, int column, const Cell* cells, int begin, int end) const {
  if (strings_.el.empty() || !strings_.bce) return end;
  const Cell* shown = shown_[row - 1];
  for (int c = column - 1 + end; c < kScreenColumns; ++c) {
    if (!LooksBlank(shown[c].code)) return end;
  }
  int first_blank = end;
  while (first_blank > begin && LooksBlank(cells[first_blank - 1].code)) --first_blank;
  // Worth it only when the erase is shorter than the blanks.
  if (end - first_blank <= static_cast<int>(strings_.el.size())) return end;
  return first_blank;
}

void ScreenPainter::PaintScroll(int top, int bottom, std::uint8_t colour, std::string& out) {
  Cell blank{32, colour};
  if (strings_.csr.empty() || strings_.cup.empty()) {
    // Without a scroll region, redraw the rows of the area one row higher.
    for (int row = top; row <= bottom; ++row) {
      Cell cells[kScreenColumns];
      for (int column = 0; column < kScreenColumns; ++column) {
        // shown_ counts from 0, so shown_[row] is the row below. Going from top to bottom reads
        // each row before PaintCells overwrites it.
        cells[column] = row < bottom ? shown_[row][column] : blank;
      }
      PaintCells(row, 1, cells, kScreenColumns, false, out);
    }
    return;
  }
  if (region_top_ != top || region_bottom_ != bottom) SetScrollRegion(top, bottom, out);
  // The new bottom row takes the current background: make it black first.
  SetColour(colour, out);
  // ind scrolls only from the bottom row of the region, but from any column of it.
  if (cursor_.row != bottom) MoveTo(bottom, 1, out);
  out += strings_.ind;
  for (int row = top; row < bottom; ++row) {
    for (int column = 0; column < kScreenColumns; ++column) {
      shown_[row - 1][column] = shown_[row][column];
    }
  }
  Cell* bottom_row = shown_[bottom - 1];
  if (strings_.bce) {
    for (int column = 0; column < kScreenColumns; ++column) bottom_row[column] = blank;
  } else {
    // Without bce the new row's background is not certain to be black, so each blank is drawn by
    // force.
    Cell cells[kScreenColumns];
    for (Cell& cell : cells) cell = blank;
    PaintCells(bottom, 1, cells, kScreenColumns, true, out);
  }
}

void ScreenPainter::MoveTo(int row, int column, std::string& out) {
  if (cursor_.row == row && cursor_.column == column) return;
  if (cursor_.row == row && column == 1 && !strings_.cr.empty()) {
    out += strings_.cr;
  } else {
    // Positions here count from 1 and cup takes them from 0: row 5, column 10 is passed as 4 and
    // 9.
    out += ExpandCapability(strings_.cup, row - 1, column - 1);
  }
  cursor_ = Position{row, column};
}

void ScreenPainter::SetColour(std::uint8_t colour, std::string& out) {
  int pc = colour & 15;
  bool bright = pc >= 8;
  bool need_bold = bright && strings_.colours < 16;
  // Bold is ended through sgr0, which drops the colours too, so both are marked unknown and sent
  // again below. sgr0 may also end the line-drawing set, so that is left first to keep
  // in_line_drawing_ true to the terminal.
  if (bold_ && !need_bold) {
    LeaveLineDrawing(out);
    out += strings_.sgr0;
    bold_ = false;
    foreground_ = -1;
    background_black_ = false;
  }
  if (need_bold && !bold_ && !strings_.bold.empty()) {
    out += strings_.bold;
    bold_ = true;
  }
  attributes_plain_ = false;
  if (strings_.colours < 8) return;
  // PC colour 12 maps to 1, plus 8 gives 9 with 16 colours; with 8 colours it stays 1 and bold
  // makes it bright.
  int wanted = kTerminalColour[pc & 7] + (bright && strings_.colours >= 16 ? 8 : 0);
  if (foreground_ != wanted) {
    out += ExpandCapability(strings_.setaf, wanted);
    foreground_ = wanted;
  }
  if (!background_black_) {
    out += ExpandCapability(strings_.setab, 0);
    background_black_ = true;
  }
}

void ScreenPainter::PutGlyph(std::uint8_t code, std::string& out) {
  switch (encoding_) {
    case GlyphEncoding::Utf8:
      out += Cp437Utf8(code);
      return;
    case GlyphEncoding::LineDrawing:
      if (code < 32 || code > 126) {
        char letter = Cp437LineDrawingLetter(code);
        char byte = letter != '\0' ? line_drawing_[static_cast<unsigned char>(letter)] : '\0';
        if (byte != '\0') {
          // The set stays on between glyphs, so a row of lines costs one smacs.
          if (!in_line_drawing_) {
            out += strings_.smacs;
            in_line_drawing_ = true;
          }
          out += byte;
          return;
        }
      }
      // Plain text must leave the set first, or its letters would show as lines.
      LeaveLineDrawing(out);
      out += Cp437Ascii(code);
      return;
    case GlyphEncoding::Ascii:
      out += Cp437Ascii(code);
      return;
  }
}

void ScreenPainter::SetScrollRegion(int top, int bottom, std::string& out) {
  out += ExpandCapability(strings_.csr, top - 1, bottom - 1);
  region_top_ = top;
  region_bottom_ = bottom;
  // Many terminals home the cursor when the region changes.
  cursor_ = Position{};
}

void ScreenPainter::LeaveLineDrawing(std::string& out) {
  if (!in_line_drawing_) return;
  out += strings_.rmacs;
  in_line_drawing_ = false;
}

}  // namespace velmarik
