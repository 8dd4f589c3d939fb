// TerminalDescription: what the terminal session sends, read from the terminal's
// description. TERM names the description; when it cannot be loaded or cannot move
// the cursor, xterm's serves most terminals, and without any the common ANSI
// sequences do. The screen's glyphs go out as UTF-8 when the host uses UTF-8, else
// through the terminal's line-drawing set when it has one, else as ASCII.
#pragma once

#include <string>

#include "console/terminal/screen_painter.hpp"
#include "console/terminal_control.hpp"

namespace velmarik {

struct TerminalDescription {
  // Loads the description of the terminal open on `descriptor` (setupterm, which also
  // makes it the description whose key strings KeyDecoder::AddTerminfoKeys reads).
  static TerminalDescription Load(int descriptor, bool utf8);

  // The bytes that give the terminal's cursor `shape`: a steady underline or block
  // where the terminal sets cursor styles, else its normal cursor, and its very
  // visible one for the block, so that the insert mode still shows.
  std::string CursorShapeBytes(CursorShape shape) const;

  // Loaded from terminfo: the terminal's own key strings can be learned.
  bool from_terminfo = false;
  // What the painter draws the grid with.
  TerminalStrings painter_strings;
  GlyphEncoding encoding = GlyphEncoding::Ascii;
  // The control strings the session sends itself.
  std::string cursor_hidden;        // civis
  std::string cursor_shown;         // cnorm
  std::string cursor_very_visible;  // cvvis
  std::string cursor_style;         // Ss, DECSCUSR
  std::string keypad_on;            // smkx
  std::string keypad_off;           // rmkx
  std::string line_drawing_on;      // enacs
  std::string margins_off;          // rmam, for terminals that wrap at once at column 80
  std::string margins_on;           // smam
  std::string cursor_report;        // u7
};

}  // namespace velmarik
