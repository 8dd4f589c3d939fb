// EmulatedScreen: a terminal emulator (libvterm) fed with the bytes a program writes
// to its terminal, read back the way a user sees the terminal: each cell's character
// and colour, the cursor, the bells. The end-to-end harness reads the program's
// pseudo-terminal through it; the painter's tests replay the painter's bytes into it
// and compare what it shows with the screen model.
#pragma once

#include <vterm_keycodes.h>

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <utility>

struct VTerm;
struct VTermScreen;

namespace velmarik::testing {

enum class CursorStyle { Block, Underline, Bar };

class EmulatedScreen {
 public:
  EmulatedScreen(int rows, int columns);
  ~EmulatedScreen();
  EmulatedScreen(const EmulatedScreen&) = delete;
  EmulatedScreen& operator=(const EmulatedScreen&) = delete;

  // Where the bytes go that the terminal sends back: its answers to the program's
  // queries (cursor position, device attributes) and the keys of PressKey.
  void SetAnswerHandler(std::function<void(std::string_view)> answer) { answer_ = std::move(answer); }

  // The bytes written to the terminal.
  void Feed(std::string_view bytes);
  // Presses a special key the way the terminal sends it in its current mode (cursor
  // keys in application mode send ESC O, otherwise ESC [).
  void PressKey(VTermKey key, VTermModifier modifiers = VTERM_MOD_NONE);
  // The window changes size.
  void Resize(int rows, int columns);

  int Rows() const { return rows_; }
  int Columns() const { return columns_; }

  // Everything one cell shows.
  struct ShownCell {
    char32_t code_point = U' ';   // 32 for an empty cell
    int colour = 7;               // the foreground as a PC colour 0-15, -1 when it matches none
    int background = 0;           // the background as a PC colour 0-15
    bool bold = false;
    bool blinks = false;
    // The terminal's own colours, as set by no colour sequence (read as 7 and 0).
    bool default_foreground = true;
    bool default_background = true;
  };
  // Cells are 1-based. A low colour in bold counts as its bright form, as an
  // eight-colour terminal shows it.
  ShownCell CellAt(int row, int column) const;
  // The code point shown in one cell (32 for an empty cell and for a position off
  // the screen).
  char32_t CellCodePoint(int row, int column) const;
  int CellColour(int row, int column) const { return CellAt(row, column).colour; }
  int CellBackground(int row, int column) const { return CellAt(row, column).background; }

  // The text of columns `column` to `column + length - 1` of a row, as UTF-8.
  std::string TextAt(int row, int column, int length) const;
  // One row as UTF-8, every column (blank cells as spaces).
  std::string RowText(int row) const;
  // One row as UTF-8 without its trailing blanks.
  std::string RowTextTrimmed(int row) const;

  // The cursor as (row, column), 1-based.
  std::pair<int, int> CursorPosition() const;
  bool CursorVisible() const { return cursor_visible_; }
  // The cursor's shape as the terminal draws it, and whether it blinks.
  CursorStyle CursorShape() const { return cursor_shape_; }
  bool CursorBlinks() const { return cursor_blinks_; }
  // How many times the terminal has sounded its bell.
  int BellCount() const { return bell_count_; }

  // Every row trimmed, numbered, with the cursor: for failure messages.
  std::string Dump() const;

 private:
  static int OnTermProp(int prop, void* value, void* user);
  static int OnBell(void* user);
  static void OnOutput(const char* bytes, std::size_t length, void* user);

  VTerm* vterm_ = nullptr;
  VTermScreen* screen_ = nullptr;
  int rows_;
  int columns_;
  std::function<void(std::string_view)> answer_;
  bool cursor_visible_ = true;
  CursorStyle cursor_shape_ = CursorStyle::Block;
  bool cursor_blinks_ = true;
  int bell_count_ = 0;
};

}  // namespace velmarik::testing
