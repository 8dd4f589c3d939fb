/*
 * Applies print items, control codes and cursor moves to a grid in memory and journals the changes
 * for an observer. Printed text goes through WriteRuns or PutGlyph, which store at the cursor and
 * advance it. A glyph in column 80 leaves the cursor at kPastEnd, and the wrap, with any scroll it
 * causes, waits until something more is written. Operations call one another freely: a shared
 * depth counter holds back the observer until the outermost one ends. Journal entries describe
 * successive states, so they must be replayed in order.
 */
#include "console/screen.hpp"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstring>
#include <utility>

#include "console/print_zone.hpp"
#include "console/program_stop.hpp"

namespace velmarik {

namespace {

// The codes that act instead of being stored: bell, tab, line feed, home, form
// feed, carriage return and the four cursor moves.
constexpr std::array<bool, 256> MakeActingCodes() {
  std::array<bool, 256> acting{};
  for (int code : {7, 9, 10, 11, 12, 13, 28, 29, 30, 31}) acting[code] = true;
  return acting;
}
constexpr std::array<bool, 256> kActingCodes = MakeActingCodes();

// Blanks `count` cells in `colour`.
void FillBlanks(Cell* cells, int count, std::uint8_t colour) {
  for (int i = 0; i < count; ++i) cells[i] = Cell{32, colour};
}

// The end of the run of glyphs from `from` on, at most `limit`.
std::size_t GlyphRunEnd(const std::uint8_t* codes, std::size_t from, std::size_t limit) {
  std::size_t j = from;
  while (j < limit && !kActingCodes[codes[j]]) ++j;
  return j;
}

// The stops are columns 9, 17, 25 and so on up to 73. There is none after 73, so a tab from there
// fills the row to its end.
bool IsTabStop(int column) { return column >= 9 && column <= 73 && (column - 1) % 8 == 0; }

}  // namespace

TextScreen::TextScreen() = default;

// Operations bracket themselves with BeginUpdate/EndUpdate after their checks, so
// an argument error leaves the screen, and the observer, untouched.

void TextScreen::ClearScreen() {
  BeginUpdate();
  for (int row = scroll_top_; row <= scroll_bottom_; ++row) BlankRow(row);
  // Row 25 is blanked even when it lies below the scroll area, unlike in ClearScrollArea. When the
  // area reaches row 25 the loop has already done it.
  if (scroll_bottom_ < kScreenRows) BlankRow(kScreenRows);
  cursor_row_ = scroll_top_;
  cursor_column_ = 1;
  EndUpdate();
}

void TextScreen::ClearScrollArea() {
  BeginUpdate();
  for (int row = scroll_top_; row <= scroll_bottom_; ++row) BlankRow(row);
  cursor_row_ = scroll_top_;
  cursor_column_ = 1;
  EndUpdate();
}

void TextScreen::MoveCursor(int row, int column) {
  // Row 25 stays reachable outside the area: with an area of rows 5 to 20, rows 5 to 20 and 25
  // pass, while row 22 gives error 5.
  bool row_valid = (row >= scroll_top_ && row <= scroll_bottom_) || row == kScreenRows;
  if (!row_valid || column < 1 || column > kScreenColumns) RunTimeError(5);
  BeginUpdate();
  cursor_row_ = row;
  cursor_column_ = column;
  EndUpdate();
}

void TextScreen::SetForeground(int colour) {
  if (colour < 0 || colour > 31) RunTimeError(5);
  // Only cells stored or blanked later take the colour, so there is nothing to report to the
  // observer.
  colour_ = static_cast<std::uint8_t>(colour);
}

void TextScreen::SetScrollArea(int top, int bottom) {
  if (top < 1 || top > bottom || bottom > kScreenRows) RunTimeError(5);
  BeginUpdate();
  scroll_top_ = top;
  scroll_bottom_ = bottom;
  cursor_row_ = top;
  cursor_column_ = 1;
  EndUpdate();
}

void TextScreen::ResetScrollArea() {
  BeginUpdate();
  scroll_top_ = 1;
  scroll_bottom_ = kScreenRows;
  cursor_row_ = 1;
  cursor_column_ = 1;
  EndUpdate();
}

void TextScreen::PrintString(std::string_view text, ItemEnd end) {
  BeginUpdate();
  // The length is checked once, before any of the item is written. The first argument is the
  // number of columns already used, 80 while a wrap is pending.
  if (ItemNeedsNewLine(cursor_column_ - 1, text.size())) NewLineStep();
  WriteRuns(text);
  WriteZoneEnd(end);
  EndUpdate();
}

void TextScreen::PrintGlyphs(std::string_view text, ItemEnd end) {
  BeginUpdate();
  if (ItemNeedsNewLine(cursor_column_ - 1, text.size())) NewLineStep();
  for (unsigned char code : text) PutGlyph(code);
  WriteZoneEnd(end);
  EndUpdate();
}

void TextScreen::WriteZoneEnd(ItemEnd end) {
  switch (end) {
    case ItemEnd::Stay:
      break;
    case ItemEnd::NewLine:
      NewLineStep();
      break;
    case ItemEnd::NextZone: {
      int blanks = ZoneBlanks(cursor_column_ - 1);
      // A negative count ends the line instead of padding it. A count of zero stores nothing and
      // leaves the cursor in place.
      if (blanks < 0) {
        NewLineStep();
      } else {
        // The blanks stay on this line: ZoneBlanks only allows them with room to spare.
        static constexpr std::uint8_t kBlanks[kZoneWidth] = {32, 32, 32, 32, 32, 32, 32,
                                                            32, 32, 32, 32, 32, 32, 32};
        StoreRun(cursor_row_, cursor_column_, kBlanks, blanks);
        cursor_column_ += blanks;
      }
      break;
    }
  }
}

void TextScreen::WriteCharacter(std::uint8_t code) {
  if (!kActingCodes[code]) {
    PutGlyph(code);
    return;
  }
  BeginUpdate();
  // A pending wrap counts as column 80 for the cursor moves.
  int column = cursor_column_ == kPastEnd ? kScreenColumns : cursor_column_;
  // False on row 25 below the area, where left and right then stop at the ends of the row and up
  // and down do nothing.
  bool inside = cursor_row_ >= scroll_top_ && cursor_row_ <= scroll_bottom_;
  switch (code) {
    case 7:
      Bell();
      break;
    case 9:
      // Writes at least one blank, so a tab on a stop goes on to the next: from column 9 it fills
      // 9 to 16 and ends at 17. With a wrap pending, the first blank lands in column 1 of the new
      // row and the tab ends at column 9.
      do {
        PutGlyph(32);
      } while (!IsTabStop(cursor_column_) && cursor_column_ != kPastEnd);
      break;
    case 10:
    case 13:
      // Either code is a full line end, so a carriage return followed by a line feed advances two
      // rows.
      NewLineStep();
      break;
    case 11:
      cursor_row_ = scroll_top_;
      cursor_column_ = 1;
      break;
    case 12:
      ClearScreen();
      break;
    case 28:
      // Moving right never scrolls. On the area's bottom row the cursor settles on column 80,
      // which also cancels a pending wrap.
      if (column < kScreenColumns) {
        cursor_column_ = column + 1;
      } else if (inside && cursor_row_ < scroll_bottom_) {
        ++cursor_row_;
        cursor_column_ = 1;
      } else {
        cursor_column_ = kScreenColumns;
      }
      break;
    case 29:
      if (column > 1) {
        cursor_column_ = column - 1;
      } else if (inside && cursor_row_ > scroll_top_) {
        --cursor_row_;
        cursor_column_ = kScreenColumns;
      }
      break;
    case 30:
      // Up and down keep the column as it is, a pending wrap included.
      if (inside && cursor_row_ > scroll_top_) --cursor_row_;
      break;
    case 31:
      if (inside && cursor_row_ < scroll_bottom_) ++cursor_row_;
      break;
    default:
      break;
  }
  EndUpdate();
}

void TextScreen::WriteText(std::string_view text) {
  BeginUpdate();
  WriteRuns(text);
  EndUpdate();
}

void TextScreen::WriteRuns(std::string_view text) {
  const auto* codes = reinterpret_cast<const std::uint8_t*>(text.data());
  std::size_t i = 0;
  while (i < text.size()) {
    if (kActingCodes[codes[i]]) {
      // An acting code may move the cursor or scroll the area, so the wrap and the room are worked
      // out afresh on each pass.
      WriteCharacter(codes[i]);
      ++i;
      continue;
    }
    // Must come before the room is computed: at kPastEnd the room would be 0, the run empty, and
    // the loop would never advance.
    if (cursor_column_ == kPastEnd) NewLineStep();
    // The run of glyphs that fits on the rest of this row goes in as one block.
    std::size_t room = static_cast<std::size_t>(kPastEnd - cursor_column_);
    // From column 78 the room is 3, so "ABCDE" stores ABC in columns 78 to 80, leaves the cursor
    // at 81, and the next pass wraps and stores DE.
    std::size_t j = GlyphRunEnd(codes, i, std::min(text.size(), i + room));
    int count = static_cast<int>(j - i);
    StoreRun(cursor_row_, cursor_column_, codes + i, count);
    cursor_column_ += count;
    i = j;
  }
}

void TextScreen::PutGlyph(std::uint8_t code) {
  BeginUpdate();
  if (cursor_column_ == kPastEnd) NewLineStep();
  StoreCell(cursor_row_, cursor_column_, Cell{code, colour_});
  ++cursor_column_;
  EndUpdate();
}

void TextScreen::NewLineStep() {
  BeginUpdate();
  cursor_column_ = 1;
  // From row 25 a line end lands on the area's bottom row, which then scrolls.
  if (cursor_row_ == kScreenRows) cursor_row_ = scroll_bottom_;
  // With an area of rows 1 to 24, a line end on row 24 or 25 scrolls and leaves the cursor on row
  // 24; on row 10 it only moves to row 11.
  if (cursor_row_ == scroll_bottom_) {
    ScrollUp();
  } else {
    ++cursor_row_;
  }
  EndUpdate();
}

void TextScreen::ScrollUp() {
  BeginUpdate();
  // The top row's storage comes round as the new bottom row, which alone is blanked.
  std::uint8_t* slots = row_slots_ + (scroll_top_ - 1);
  // For rows 3 to 6 showing slots 2, 3, 4, 5 the span is 3 and the result is 3, 4, 5, 2. The
  // ranges overlap, hence memmove. A one-row area has span 0 and is just blanked.
  const int span = scroll_bottom_ - scroll_top_;
  const std::uint8_t leaving = slots[0];
  std::memmove(slots, slots + 1, static_cast<std::size_t>(span));
  slots[span] = leaving;
  // Filled directly rather than through BlankRow, because the Scroll entry below already implies
  // the blank row and a Cells entry would repeat it.
  FillBlanks(grid_[leaving], kScreenColumns, colour_);
  // Counted even when nothing is recorded: line entry compares the count before and after a
  // NewLineStep to learn whether its places moved.
  ++scroll_count_;
  if (recording_) {
    ScreenChange change;
    change.kind = ScreenChange::Kind::Scroll;
    change.row = scroll_top_;
    change.bottom = scroll_bottom_;
    change.colour = colour_;
    changes_.push_back(std::move(change));
  }
  EndUpdate();
}

void TextScreen::Bell() {
  BeginUpdate();
  if (recording_) {
    ScreenChange change;
    change.kind = ScreenChange::Kind::Bell;
    changes_.push_back(std::move(change));
  }
  EndUpdate();
}

void TextScreen::PlaceCursor(int row, int column) {
  // Column 81 is accepted, so a caller can set up a pending wrap itself; line entry does this when
  // it steps past column 80.
  if (row < 1 || row > kScreenRows || column < 1 || column > kPastEnd) RunTimeError(5);
  BeginUpdate();
  cursor_row_ = row;
  cursor_column_ = column;
  EndUpdate();
}

const Cell& TextScreen::CellAt(int row, int column) const {
  if (row < 1 || row > kScreenRows || column < 1 || column > kScreenColumns) RunTimeError(5);
  return RowCells(row)[column - 1];
}

// Leaves the journal empty, so the next store opens a new entry instead of extending one already
// handed out.
std::vector<ScreenChange> TextScreen::TakeChanges() { return std::exchange(changes_, {}); }

void TextScreen::BeginUpdate() { ++update_depth_; }

void TextScreen::EndUpdate() {
  // The depth never drops below zero, so a surplus call cannot upset the nesting of later updates.
  if (update_depth_ > 0) --update_depth_;
  if (update_depth_ == 0) Notify();
}

void TextScreen::StoreCell(int row, int column, Cell cell) {
  RowCells(row)[column - 1] = cell;
  if (Cell* journal = !recording_ ? nullptr : JournalRun(row, column, 1)) *journal = cell;
}

void TextScreen::StoreRun(int row, int column, const std::uint8_t* codes, int count) {
  if (count <= 0) return;
  Cell* cells = RowCells(row) + (column - 1);
  for (int i = 0; i < count; ++i) cells[i] = Cell{codes[i], colour_};
  if (Cell* journal = !recording_ ? nullptr : JournalRun(row, column, count)) {
    std::memcpy(journal, cells, sizeof(Cell) * static_cast<std::size_t>(count));
  }
}

void TextScreen::BlankRow(int row) {
  Cell* cells = RowCells(row);
  FillBlanks(cells, kScreenColumns, colour_);
  if (Cell* journal = !recording_ ? nullptr : JournalRun(row, 1, kScreenColumns)) {
    std::memcpy(journal, cells, sizeof(Cell) * kScreenColumns);
  }
}

// Extends the journal by `count` cells and returns where to write them, or null when recording is
// off. Five cells from column 10 are joined by a store at column 15 of the same row; one at column
// 16, or one after a Scroll or Bell, starts a new entry, which keeps the replay order right. The
// pointer holds only until the journal next changes, so callers fill the cells at once.
Cell* TextScreen::JournalRun(int row, int column, int count) {
  if (!recording_) return nullptr;
  // Stores that continue the last entry's row to the right join it, so one item
  // on one row is one entry for the backend.
  if (changes_.empty() || changes_.back().kind != ScreenChange::Kind::Cells ||
      changes_.back().row != row ||
      changes_.back().column + static_cast<int>(changes_.back().cells.size()) != column) {
    ScreenChange change;
    change.kind = ScreenChange::Kind::Cells;
    change.row = row;
    change.column = column;
    changes_.push_back(std::move(change));
  }
  std::vector<Cell>& cells = changes_.back().cells;
  std::size_t start = cells.size();
  cells.resize(start + static_cast<std::size_t>(count));
  return cells.data() + start;
}

void TextScreen::Notify() {
  if (observer_ == nullptr || notifying_) return;
  bool moved = cursor_row_ != notified_row_ || cursor_column_ != notified_column_;
  if (changes_.empty() && !moved) return;
  // Noted before the call, so if the observer itself moves the cursor, the difference is still
  // there to report when a later update ends.
  notified_row_ = cursor_row_;
  notified_column_ = cursor_column_;
  // The observer may call back into the screen; those calls must not notify again.
  struct Reentry {
    bool& flag;
    explicit Reentry(bool& f) : flag(f) { flag = true; }
    ~Reentry() { flag = false; }
  } reentry(notifying_);
  // The journal is not emptied here. Until TakeChanges drains it, each later outermost EndUpdate
  // notifies again, even if nothing new was written.
  observer_->ScreenChanged(*this);
}

}  // namespace velmarik
