// TextScreen: the 80x25 grid of cells (a code page 437 code and a colour), the
// cursor with its PastEnd state, the scroll area and the current colour. It is a
// pure model: it does no I/O. Every change it makes is also appended, in order, to
// a change journal that a terminal backend drains to mirror the grid.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace velmarik {

inline constexpr int kScreenRows = 25;
inline constexpr int kScreenColumns = 80;
inline constexpr int kPastEnd = 81;  // the cursor column after a character in column 80

// How a print item ends.
enum class ItemEnd { Stay, NextZone, NewLine };

struct Cell {
  std::uint8_t code = 32;   // code page 437
  std::uint8_t colour = 7;  // foreground 0-15, plus 16 for blinking; background is black
  friend bool operator==(const Cell&, const Cell&) = default;
};

// One change to mirror, in the order the model made it.
struct ScreenChange {
  enum class Kind {
    Cells,   // cells written on one row: `cells` from (row, column) on, left to right
    Scroll,  // rows top..bottom scrolled up by one, the bottom row blanked in `colour`
    Bell,    // the console bell
  };
  Kind kind = Kind::Cells;
  int row = 0;     // Cells: the row; Scroll: the top row
  int column = 0;  // Cells: the first column
  int bottom = 0;  // Scroll: the bottom row
  std::uint8_t colour = 7;  // Scroll: the colour of the blanked row
  std::vector<Cell> cells;
};

class TextScreen;

// Told when an operation of the screen has finished and changes wait in the journal,
// or the cursor has moved. ScreenChanged must not throw: it also runs from the
// destructor of ScreenUpdate, possibly while a ProgramStop unwinds.
class ScreenObserver {
 public:
  virtual ~ScreenObserver() = default;
  virtual void ScreenChanged(TextScreen& screen) = 0;
};

class TextScreen {
 public:
  TextScreen();  // blank grid, cursor at 1,1, scroll area rows 1 to 24, colour 7

  // The screen operations. Arguments out of range stop the program with error 5
  // before anything changes.
  void ClearScreen();
  void ClearScrollArea();
  void MoveCursor(int row, int column);
  void SetForeground(int colour);
  void SetScrollArea(int top, int bottom);
  void ResetScrollArea();

  // A print item: FitsOnLine, the item's text, then its ending. Number items are
  // built by the console (Console::PrintSingle and its kin).
  void PrintString(std::string_view text, ItemEnd end);
  // A print item whose every code is stored as its glyph, the acting control codes
  // too: a text from outside (a file name) that must not move the cursor or clear
  // the screen.
  void PrintGlyphs(std::string_view text, ItemEnd end);

  // Building blocks, also used by line entry and the prompt.
  void WriteCharacter(std::uint8_t code);  // the character rules: control codes 7, 9-13, 28-31 act
  void WriteText(std::string_view text);   // WriteCharacter for each byte, no FitsOnLine check
  void PutGlyph(std::uint8_t code);        // stores any code as its glyph (step 1 of the rules)
  void NewLineStep();
  void ScrollUp();
  void Bell();
  // Puts the cursor anywhere on the grid without the scroll-area check (row 1-25,
  // column 1-81): for line entry and for taking over the cursor after the shell.
  void PlaceCursor(int row, int column);

  // State.
  const Cell& CellAt(int row, int column) const;  // 1-based
  int CursorRow() const { return cursor_row_; }
  int CursorColumn() const { return cursor_column_; }  // 1 to 81
  bool IsPastEnd() const { return cursor_column_ == kPastEnd; }
  int ScrollTop() const { return scroll_top_; }
  int ScrollBottom() const { return scroll_bottom_; }
  int Foreground() const { return colour_; }
  std::uint64_t ScrollCount() const { return scroll_count_; }  // ScrollUps so far

  // Mirroring. Journal entries are kept only while recording is on.
  void SetObserver(ScreenObserver* observer) { observer_ = observer; }
  void SetRecording(bool on) { recording_ = on; }
  std::vector<ScreenChange> TakeChanges();
  // Groups several operations into one update: the observer hears of them once, at
  // the outermost EndUpdate.
  void BeginUpdate();
  void EndUpdate();

 private:
  void StoreCell(int row, int column, Cell cell);
  // Stores `count` codes from `codes` at (row, column) on in the current colour, as
  // one journal entry; the run must fit on the row.
  void StoreRun(int row, int column, const std::uint8_t* codes, int count);
  void BlankRow(int row);
  // Writes the text by the character rules, storing runs of glyphs as blocks.
  void WriteRuns(std::string_view text);
  void WriteZoneEnd(ItemEnd end);
  Cell* JournalRun(int row, int column, int count);
  void Notify();
  // The 80 cells of a screen row (1-based).
  Cell* RowCells(int row) { return grid_[row_slots_[row - 1]]; }
  const Cell* RowCells(int row) const { return grid_[row_slots_[row - 1]]; }

  // The rows are stored in any order: row_slots_ names the stored row that each
  // screen row shows, so a scroll rotates these indexes instead of moving cells.
  Cell grid_[kScreenRows][kScreenColumns];
  std::uint8_t row_slots_[kScreenRows] = {0,  1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12,
                                          13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24};
  int cursor_row_ = 1;
  int cursor_column_ = 1;
  int scroll_top_ = 1;
  int scroll_bottom_ = 24;
  std::uint8_t colour_ = 7;
  std::uint64_t scroll_count_ = 0;

  ScreenObserver* observer_ = nullptr;
  bool recording_ = false;
  int update_depth_ = 0;
  bool notifying_ = false;
  // Where the cursor stood when the observer was last told, so that a move alone
  // is also reported.
  int notified_row_ = 1;
  int notified_column_ = 1;
  std::vector<ScreenChange> changes_;
};

// RAII form of BeginUpdate/EndUpdate.
class ScreenUpdate {
 public:
  explicit ScreenUpdate(TextScreen& screen) : screen_(screen) { screen_.BeginUpdate(); }
  ~ScreenUpdate() { screen_.EndUpdate(); }
  ScreenUpdate(const ScreenUpdate&) = delete;
  ScreenUpdate& operator=(const ScreenUpdate&) = delete;

 private:
  TextScreen& screen_;
};

}  // namespace velmarik
