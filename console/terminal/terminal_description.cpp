/*
 * Reads one terminfo entry into a value that holds the painter's strings, the session's control
 * strings and the key table. Load selects the entry with setupterm first, because the tiget
 * lookups answer from the entry that is current. Strings to be sent pass through a filter that
 * drops padding marks, while key strings are stored as terminfo gives them. A capability the entry
 * lacks becomes an empty string or a plain default, and the choice of encoding and cursor shape
 * rests on which strings are empty.
 */
#include "console/terminal/terminal_description.hpp"

#include <term.h>

#include <cctype>

namespace velmarik {

namespace {

// The capability's string, or `fallback` when the description has none.
std::string TerminfoCapability(const char* name, const char* fallback = "") {
  const char* value = tigetstr(name);
  // tigetstr returns null for an absent capability and the pointer value -1 for a name that is not
  // a string capability. Both must be caught before the pointer is read as text.
  if (value == nullptr || value == reinterpret_cast<const char*>(-1)) return fallback;
  return WithoutPadding(value);
}

TerminalStrings PainterStrings() {
  TerminalStrings strings;
  strings.clear = TerminfoCapability("clear");
  strings.cup = TerminfoCapability("cup");
  strings.cr = TerminfoCapability("cr", "\r");
  strings.csr = TerminfoCapability("csr");
  strings.ind = TerminfoCapability("ind", "\n");
  strings.el = TerminfoCapability("el");
  strings.bel = TerminfoCapability("bel", "\a");
  strings.sgr0 = TerminfoCapability("sgr0");
  strings.bold = TerminfoCapability("bold");
  strings.setaf = TerminfoCapability("setaf");
  strings.setab = TerminfoCapability("setab");
  strings.smacs = TerminfoCapability("smacs");
  strings.rmacs = TerminfoCapability("rmacs");
  strings.acsc = TerminfoCapability("acsc");
  int colours = tigetnum("colors");
  // tigetnum reports an absent number as a negative value, which becomes 0 here.
  strings.colours = colours > 0 ? colours : 0;
  strings.bce = tigetflag("bce") > 0;
  return strings;
}

constexpr Key Named(KeyName name, std::uint8_t code = 0) { return Key{name, code}; }

std::vector<std::pair<std::string, Key>> KeyStrings() {
  struct Entry {
    const char* name;
    Key key;
  };
  static const Entry kEntries[] = {
      {"kcub1", Named(KeyName::Left)},       {"kcuf1", Named(KeyName::Right)},
      {"kcuu1", Named(KeyName::Up)},         {"kcud1", Named(KeyName::Down)},
      {"khome", Named(KeyName::Home)},       {"kend", Named(KeyName::End)},
      {"kich1", Named(KeyName::Insert)},     {"kdch1", Named(KeyName::Delete)},
      {"kpp", Named(KeyName::PageUp)},       {"knp", Named(KeyName::PageDown)},
      {"kcbt", Named(KeyName::ShiftTab)},    {"kent", CodeKey(kEnterCode)},
      // Shifted cursor keys act as the plain ones.
      {"kLFT", Named(KeyName::Left)},        {"kRIT", Named(KeyName::Right)},
      {"kri", Named(KeyName::Up)},           {"kind", Named(KeyName::Down)},
      {"kHOM", Named(KeyName::Home)},        {"kEND", Named(KeyName::End)},
      {"kIC", Named(KeyName::Insert)},       {"kDC", Named(KeyName::Delete)},
      {"kPRV", Named(KeyName::PageUp)},      {"kNXT", Named(KeyName::PageDown)},
      // Extended names for the Ctrl variants.
      {"kLFT5", Named(KeyName::CtrlLeft)},   {"kRIT5", Named(KeyName::CtrlRight)},
      {"kHOM5", Named(KeyName::CtrlHome)},   {"kEND5", Named(KeyName::CtrlEnd)},
      {"kPRV5", Named(KeyName::CtrlPageUp)}, {"kNXT5", Named(KeyName::CtrlPageDown)},
  };
  std::vector<std::pair<std::string, Key>> strings;
  auto add = [&strings](const char* name, Key key) {
    const char* value = tigetstr(name);
    if (value != nullptr && value != reinterpret_cast<const char*>(-1)) strings.emplace_back(value, key);
  };
  for (const Entry& entry : kEntries) add(entry.name, entry.key);
  // kf1 to kf12 are the function keys; kf13 and up are the same keys with Shift,
  // Ctrl or Alt.
  for (int number = 1; number <= 63; ++number) {
    const std::string name = "kf" + std::to_string(number);
    // Numbers repeat in groups of twelve: kf12 gives 12, kf13 gives 1 and kf63 gives 3. The
    // modifier itself is not kept, so kf13 and kf25 both become ModifiedFunction 1.
    const int key_number = (number - 1) % 12 + 1;
    add(name.c_str(), Named(number > 12 ? KeyName::ModifiedFunction : KeyName::Function,
                            static_cast<std::uint8_t>(key_number)));
  }
  return strings;
}

}  // namespace

std::string WithoutPadding(std::string_view text) {
  std::string result;
  result.reserve(text.size());
  std::size_t i = 0;
  while (i < text.size()) {
    if (text[i] == '$' && i + 1 < text.size() && text[i + 1] == '<') {
      std::size_t end = i + 2;
      while (end < text.size() &&
             (std::isdigit(static_cast<unsigned char>(text[end])) || text[end] == '.' ||
              text[end] == '*' || text[end] == '/')) {
        ++end;
      }
      // Only a closed mark with at least one character inside is dropped: "ab$<5>c" becomes "abc",
      // while "$<>" and an unclosed "$<5" stay as text.
      if (end < text.size() && text[end] == '>' && end > i + 2) {
        i = end + 1;
        continue;
      }
    }
    result += text[i++];
  }
  return result;
}

TerminalDescription TerminalDescription::Load(int descriptor, bool utf8) {
  TerminalDescription description;
  int error = 0;
  // A null name makes setupterm use TERM. Passing the error variable makes it return a failure
  // instead of printing a message and ending the program.
  bool loaded = setupterm(nullptr, descriptor, &error) == 0;
  // The lookup of cup runs only after a successful load, since it needs a current entry.
  if (!loaded || TerminfoCapability("cup").empty()) {
    loaded = setupterm("xterm", descriptor, &error) == 0;
  }
  // The built-in strings also serve when an entry did load but had no cup and the xterm entry then
  // failed.
  description.painter_strings = loaded ? PainterStrings() : TerminalStrings::Ansi();
  const TerminalStrings& strings = description.painter_strings;
  if (utf8) {
    description.encoding = GlyphEncoding::Utf8;
  } else if (!strings.acsc.empty() && !strings.smacs.empty() && !strings.rmacs.empty()) {
    description.encoding = GlyphEncoding::LineDrawing;
  }
  // The early return leaves the keypad, margin and key strings empty and makes no lookups, as
  // there is no usable entry to ask.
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
    // Margins are switched off only if they can be switched on again; otherwise the terminal would
    // be left changed after the program.
    if (description.margins_on.empty()) description.margins_off.clear();
  }
  description.cursor_report = TerminfoCapability("u7");
  description.key_strings = KeyStrings();
  return description;
}

std::string TerminalDescription::CursorShapeBytes(CursorShape shape) const {
  switch (shape) {
    case CursorShape::Hidden:
      return cursor_hidden;
    case CursorShape::Underline:
      // An empty cursor_style expands to nothing, leaving just the normal cursor. In DECSCUSR, 4
      // is the steady underline and 2 the steady block.
      return cursor_shown + ExpandCapability(cursor_style, 4);
    case CursorShape::Block:
      // A steady block stands for the half block of insert mode.
      if (!cursor_style.empty()) return cursor_shown + ExpandCapability(cursor_style, 2);
      return cursor_very_visible.empty() ? cursor_shown : cursor_very_visible;
  }
  return {};
}

}  // namespace velmarik
