// TerminalDescription: what the terminal session sends, read from the terminal's
// description. TERM names the description; when it cannot be loaded or cannot move
// the cursor, xterm's serves most terminals, and without any the common ANSI
// sequences do. The screen's glyphs go out as UTF-8 when the host uses UTF-8, else
// through the terminal's line-drawing set when it has one, else as ASCII. This is the
// one place that reads the terminal's description (terminfo): the painter, the
// keyboard and the session take their strings from here.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "console/keys.hpp"
#include "console/terminal/screen_painter.hpp"
#include "console/terminal_control.hpp"

namespace velmarik {

struct TerminalDescription {
  // Loads the description of the terminal open on `descriptor` (setupterm) and reads
  // every string the program sends or decodes from it.
  static TerminalDescription Load(int descriptor, bool utf8);

  // The bytes that give the terminal's cursor `shape`: a steady underline or block
  // where the terminal sets cursor styles, else its normal cursor, and its very
  // visible one for the block, so that the insert mode still shows.
  std::string CursorShapeBytes(CursorShape shape) const;

  // The terminal's own key strings, each with the key it stands for (none when no
  // description loads: the common sequences serve).
  std::vector<std::pair<std::string, Key>> key_strings;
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

// The text without the padding marks ("$<5>", "$<2*/>") that some descriptions put
// into their strings: delays for old hardware, which would show as text if sent.
std::string WithoutPadding(std::string_view text);

}  // namespace velmarik
