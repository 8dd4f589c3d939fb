#include "console/terminal/terminal_description.hpp"

#include <term.h>

#include "console/terminal/terminfo.hpp"

namespace velmarik {

TerminalDescription TerminalDescription::Load(int descriptor, bool utf8) {
  TerminalDescription description;
  int error = 0;
  bool loaded = setupterm(nullptr, descriptor, &error) == 0;
  if (!loaded || TerminfoCapability("cup").empty()) {
    loaded = setupterm("xterm", descriptor, &error) == 0;
  }
  description.from_terminfo = loaded;
  description.painter_strings = loaded ? TerminalStrings::FromTerminfo() : TerminalStrings::Ansi();
  const TerminalStrings& strings = description.painter_strings;
  if (utf8) {
    description.encoding = GlyphEncoding::Utf8;
  } else if (!strings.acsc.empty() && !strings.smacs.empty() && !strings.rmacs.empty()) {
    description.encoding = GlyphEncoding::LineDrawing;
  }
  if (!loaded) {
    description.cursor_hidden = "\x1b[?25l";
    description.cursor_shown = "\x1b[?25h";
    description.cursor_report = "\x1b[6n";
    return description;
  }
  description.cursor_hidden = TerminfoCapability("civis");
  description.cursor_shown = TerminfoCapability("cnorm");
  description.cursor_very_visible = TerminfoCapability("cvvis");
  description.cursor_style = TerminfoCapability("Ss");
  description.keypad_on = TerminfoCapability("smkx");
  description.keypad_off = TerminfoCapability("rmkx");
  if (description.encoding == GlyphEncoding::LineDrawing) {
    description.line_drawing_on = TerminfoCapability("enacs");
  }
  // A terminal that wraps as soon as column 80 is written would scroll at the
  // bottom right cell; without automatic margins it stays there.
  if (tigetflag("am") > 0 && tigetflag("xenl") <= 0) {
    description.margins_off = TerminfoCapability("rmam");
    description.margins_on = TerminfoCapability("smam");
    if (description.margins_on.empty()) description.margins_off.clear();
  }
  description.cursor_report = TerminfoCapability("u7");
  return description;
}

std::string TerminalDescription::CursorShapeBytes(CursorShape shape) const {
  switch (shape) {
    case CursorShape::Hidden:
      return cursor_hidden;
    case CursorShape::Underline:
      return cursor_shown + ExpandCapability(cursor_style, 4);
    case CursorShape::Block:
      // A steady block stands for the half block of insert mode.
      if (!cursor_style.empty()) return cursor_shown + ExpandCapability(cursor_style, 2);
      return cursor_very_visible.empty() ? cursor_shown : cursor_very_visible;
  }
  return {};
}

}  // namespace velmarik
