/*
 * Feeds bytes to libvterm and translates its screen into characters, PC colours and 1-based
 * positions. Feed drives the emulator, which calls back into OnTermProp, OnBell and OnOutput;
 * these update the cursor fields and the bell count, or pass reply bytes to the answer handler.
 * Reading goes the other way: the text functions build on CellCodePoint, while CellAt also
 * resolves colours. rows_ and columns_ must match the emulator's size, since the range checks
 * depend on them.
 */
#include "tests/support/emulated_screen.hpp"

#include <vterm.h>

#include <cstdint>
#include <sstream>

#include "console/cp437.hpp"

namespace velmarik::testing {

namespace {

// The PC colour of each of the terminal's 16 colour indexes: the terminal counts red,
// green, yellow, blue, the PC blue, green, cyan, red.
constexpr int kPcColourOfTerminalIndex[16] = {0, 4, 2, 6, 1, 5, 3, 7, 8, 12, 10, 14, 9, 13, 11, 15};

// Indexes from 16 up, the rest of a 256-colour palette, have no PC colour here and give -1.
int PcColourOfTerminalIndex(int index) { return index >= 0 && index < 16 ? kPcColourOfTerminalIndex[index] : -1; }

// Default colours are tested first because they carry no palette index to look up. Bold red text,
// for example, has index 1, is raised to 9 and maps to PC colour 12.
int PcColourOf(const VTermScreen* screen, VTermColor colour, bool bold, bool foreground) {
  if (foreground && VTERM_COLOR_IS_DEFAULT_FG(&colour)) return bold ? 15 : 7;
  if (!foreground && VTERM_COLOR_IS_DEFAULT_BG(&colour)) return 0;
  if (VTERM_COLOR_IS_INDEXED(&colour)) {
    int index = colour.indexed.idx;
    // A terminal shows a bold low colour in its bright form.
    if (foreground && bold && index < 8) index += 8;
    return PcColourOfTerminalIndex(index);
  }
  // An RGB colour counts as a PC colour on an exact match with one of the first 16 palette
  // entries; the lowest matching index wins, and a near shade gives -1.
  for (int index = 0; index < 16; ++index) {
    VTermColor palette{};
    vterm_color_indexed(&palette, static_cast<std::uint8_t>(index));
    vterm_screen_convert_color_to_rgb(screen, &palette);
    if (palette.rgb.red == colour.rgb.red && palette.rgb.green == colour.rgb.green &&
        palette.rgb.blue == colour.rgb.blue) {
      return PcColourOfTerminalIndex(index);
    }
  }
  return -1;
}

// The character a cell shows; 32 for an empty cell and for the right half of a wide
// character.
char32_t CodePointOf(const VTermScreenCell& cell) {
  if (cell.chars[0] == 0 || cell.chars[0] == static_cast<std::uint32_t>(-1)) return U' ';
  // Further entries of chars hold combining marks, which are dropped.
  return static_cast<char32_t>(cell.chars[0]);
}

}  // namespace

EmulatedScreen::EmulatedScreen(int rows, int columns) : rows_(rows), columns_(columns) {
  vterm_ = vterm_new(rows_, columns_);
  vterm_set_utf8(vterm_, 1);
  vterm_output_set_callback(vterm_, &EmulatedScreen::OnOutput, this);
  screen_ = vterm_obtain_screen(vterm_);
  // libvterm keeps the pointer to this table, so the table is static and outlives the constructor.
  // The lambda adapts libvterm's typed signature to the int and void pointer of OnTermProp.
  static const VTermScreenCallbacks callbacks = [] {
    VTermScreenCallbacks c{};
    c.settermprop = [](VTermProp prop, VTermValue* value, void* user) {
      return OnTermProp(static_cast<int>(prop), value, user);
    };
    c.bell = &EmulatedScreen::OnBell;
    return c;
  }();
  vterm_screen_set_callbacks(screen_, &callbacks, this);
  // The reset comes after the callbacks are in place, so the cursor properties it announces reach
  // this object.
  vterm_screen_reset(screen_, 1);
}

// This frees the screen too, which belongs to the VTerm.
EmulatedScreen::~EmulatedScreen() { vterm_free(vterm_); }

// The answer is 1 even for properties not recorded here, because libvterm discards a change that
// its callback refuses with 0.
int EmulatedScreen::OnTermProp(int prop, void* value, void* user) {
  auto* self = static_cast<EmulatedScreen*>(user);
  const auto* v = static_cast<VTermValue*>(value);
  if (prop == VTERM_PROP_CURSORVISIBLE) self->cursor_visible_ = v->boolean != 0;
  if (prop == VTERM_PROP_CURSORSHAPE) {
    self->cursor_shape_ = v->number == VTERM_PROP_CURSORSHAPE_UNDERLINE ? CursorStyle::Underline
                          : v->number == VTERM_PROP_CURSORSHAPE_BAR_LEFT ? CursorStyle::Bar
                                                                         : CursorStyle::Block;
  }
  if (prop == VTERM_PROP_CURSORBLINK) self->cursor_blinks_ = v->boolean != 0;
  return 1;
}

int EmulatedScreen::OnBell(void* user) {
  ++static_cast<EmulatedScreen*>(user)->bell_count_;
  return 1;
}

// Bytes sent before a handler is set are dropped. The view points into the emulator's buffer, so a
// handler must copy what it wants to keep.
void EmulatedScreen::OnOutput(const char* bytes, std::size_t length, void* user) {
  auto* self = static_cast<EmulatedScreen*>(user);
  if (self->answer_) self->answer_(std::string_view(bytes, length));
}

void EmulatedScreen::Feed(std::string_view bytes) { vterm_input_write(vterm_, bytes.data(), bytes.size()); }

void EmulatedScreen::PressKey(VTermKey key, VTermModifier modifiers) {
  // The emulator hands the key's bytes to OnOutput, which passes them on.
  vterm_keyboard_key(vterm_, key, modifiers);
}

void EmulatedScreen::Resize(int rows, int columns) {
  rows_ = rows;
  columns_ = columns;
  vterm_set_size(vterm_, rows, columns);
}

EmulatedScreen::ShownCell EmulatedScreen::CellAt(int row, int column) const {
  ShownCell shown;
  // A position off the screen reads as a blank cell in the default colours.
  if (row < 1 || row > rows_ || column < 1 || column > columns_) return shown;
  VTermScreenCell cell{};
  vterm_screen_get_cell(screen_, VTermPos{row - 1, column - 1}, &cell);
  shown.code_point = CodePointOf(cell);
  shown.bold = cell.attrs.bold != 0;
  shown.blinks = cell.attrs.blink != 0;
  shown.colour = PcColourOf(screen_, cell.fg, shown.bold, true);
  // Bold brightens the foreground alone, so the background is resolved without it.
  shown.background = PcColourOf(screen_, cell.bg, false, false);
  shown.default_foreground = VTERM_COLOR_IS_DEFAULT_FG(&cell.fg);
  shown.default_background = VTERM_COLOR_IS_DEFAULT_BG(&cell.bg);
  return shown;
}

char32_t EmulatedScreen::CellCodePoint(int row, int column) const {
  // The character alone, without the colours: the row texts read every cell.
  if (row < 1 || row > rows_ || column < 1 || column > columns_) return U' ';
  VTermScreenCell cell{};
  vterm_screen_get_cell(screen_, VTermPos{row - 1, column - 1}, &cell);
  return CodePointOf(cell);
}

// The text stops at the right edge: on 80 columns, length 5 from column 79 gives two cells. A wide
// character yields itself and a space for its right half, and the byte count can exceed the cell
// count.
std::string EmulatedScreen::TextAt(int row, int column, int length) const {
  std::string out;
  for (int c = column; c < column + length && c <= columns_; ++c) out += EncodeUtf8(CellCodePoint(row, c));
  return out;
}

std::string EmulatedScreen::RowText(int row) const { return TextAt(row, 1, columns_); }

// Written spaces and empty cells are trimmed alike. Cutting bytes from the end cannot split a
// character, since the space byte never occurs inside a longer UTF-8 sequence.
std::string EmulatedScreen::RowTextTrimmed(int row) const {
  std::string text = RowText(row);
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

std::pair<int, int> EmulatedScreen::CursorPosition() const {
  VTermPos position{};
  vterm_state_get_cursorpos(vterm_obtain_state(vterm_), &position);
  return {position.row + 1, position.col + 1};
}

std::string EmulatedScreen::Dump() const {
  std::ostringstream out;
  auto [cursor_row, cursor_column] = CursorPosition();
  out << "screen " << rows_ << "x" << columns_ << ", cursor at " << cursor_row << "," << cursor_column
      << (cursor_visible_ ? " (visible)" : " (hidden)") << "\n";
  out << "   +" << std::string(static_cast<std::size_t>(columns_), '-') << "+\n";
  for (int row = 1; row <= rows_; ++row) {
    // The padding keeps the left border aligned for row numbers up to 99.
    out << (row < 10 ? " " : "") << row << " |" << RowTextTrimmed(row) << "\n";
  }
  return out.str();
}

}  // namespace velmarik::testing
