/*
 * Drives a TextScreen through cursor moves, printed items, control codes and scrolls, then
 * compares what is left: the dumped rows, single cells, the cursor and the scroll count. Tests
 * that need one screen use the fixture's, while table tests build a new screen for each case so
 * that no case inherits another's state. Two helper functions for print positions,
 * ItemNeedsNewLine and ZoneBlanks, are checked with bare numbers. The last tests switch recording
 * on and read the journal of changes, first by taking it directly and then through an observer
 * that is told when an operation is done.
 */
#include "console/screen.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "console/print_zone.hpp"
#include "console/program_stop.hpp"
#include "tests/unit/test_support.hpp"

namespace velmarik {
namespace {

using testing::DumpOf;

// A screen whose every row holds "row N", with the scroll area and cursor given.
class ScreenTest : public ::testing::Test {
 protected:
  // PlaceCursor is used because it accepts rows outside the scroll area, which MoveCursor refuses
  // apart from row 25. The labels take the current colour, and the cursor is left behind the text
  // on row 25, so tests position it again before they print.
  void LabelRows() {
    for (int row = 1; row <= kScreenRows; ++row) {
      screen.PlaceCursor(row, 1);
      screen.WriteText("row " + std::to_string(row));
    }
  }
  // The expected counterpart of LabelRows, to be edited by a test and passed to DumpOf. The index
  // is the row less one, so rows[24] is row 25.
  static std::vector<std::string> LabelledRows() {
    std::vector<std::string> rows;
    for (int row = 1; row <= kScreenRows; ++row) rows.push_back("row " + std::to_string(row));
    return rows;
  }
  void ExpectCursor(int row, int column) {
    EXPECT_EQ(screen.CursorRow(), row);
    EXPECT_EQ(screen.CursorColumn(), column);
  }
  // The call must stop with error 5 and leave grid, cursor, area and colour alone.
  void ExpectIllegalCall(const std::function<void()>& call) {
    // The whole state is copied before the call, since the call runs inside ErrorOf and the
    // comparison needs the values from before it.
    std::string dump = testing::Dump(screen);
    int row = screen.CursorRow(), column = screen.CursorColumn();
    int top = screen.ScrollTop(), bottom = screen.ScrollBottom(), colour = screen.Foreground();
    EXPECT_EQ(testing::ErrorOf(call), 5);
    EXPECT_EQ(testing::Dump(screen), dump);
    ExpectCursor(row, column);
    EXPECT_EQ(screen.ScrollTop(), top);
    EXPECT_EQ(screen.ScrollBottom(), bottom);
    EXPECT_EQ(screen.Foreground(), colour);
  }

  // The test framework builds a new fixture for each test, so each one starts from a blank screen
  // with its starting area and colour.
  TextScreen screen;
};

TEST_F(ScreenTest, StartsBlankWithTheFirstTwentyFourRowsScrolling) {
  // Row 25 lies outside the starting area, so it holds still until a test widens the area. Later
  // tests rely on this and on the starting colour 7.
  EXPECT_EQ(testing::Dump(screen), DumpOf({}));
  EXPECT_EQ(testing::RowText(screen, 25), std::string(80, ' '));
  ExpectCursor(1, 1);
  EXPECT_EQ(screen.ScrollTop(), 1);
  EXPECT_EQ(screen.ScrollBottom(), 24);
  EXPECT_EQ(screen.Foreground(), 7);
  EXPECT_EQ(screen.ScrollCount(), 0u);
}

TEST(PrintZoneTest, ItemNeedsNewLine) {
  struct Case {
    int column;
    std::size_t length;
    bool new_line;
  };
  // The column here counts the cells already used, from 0 to 80, unlike the screen's cursor, which
  // starts at 1. An item needs a new line when something stands before it and the two together
  // exceed 80: 70 + 10 fits, 70 + 11 does not. At column 0 even 200 characters stay, because a new
  // line would gain nothing.
  const Case cases[] = {
      {0, 0, false},  {0, 200, false}, {74, 10, true}, {70, 10, false}, {70, 11, true},
      {79, 1, false}, {80, 1, true},   {80, 0, false}, {69, 14, true},  {66, 14, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ItemNeedsNewLine(c.column, c.length), c.new_line) << c.column << " " << c.length;
  }
  EXPECT_TRUE(ItemNeedsNewLine(85, 0));  // a column beyond the width has nothing left
}

TEST(PrintZoneTest, ZoneBlanks) {
  struct Case {
    int column;
    int blanks;
  };
  // Zones are 14 cells wide, so the count runs up to the next multiple of 14: from 19 it is 28 -
  // 19 = 9. From 56 on, the next zone would begin at 70 with only 10 cells left, and -1 says that
  // the line has to end instead.
  const Case cases[] = {{0, 14}, {1, 13}, {13, 1}, {14, 14}, {19, 9},  {25, 3},
                        {42, 14}, {55, 1}, {56, -1}, {60, -1}, {79, -1}, {80, -1}};
  for (const auto& c : cases) EXPECT_EQ(ZoneBlanks(c.column), c.blanks) << c.column;
}

TEST_F(ScreenTest, ItemMovesToTheNextRowOnlyWhenItDoesNotFit) {
  struct Case {
    int column;
    std::size_t length;
    int first_row;
    int first_column;
    int end_row;
    int end_column;
  };
  // Cursor columns start at 1, so column 75 means 74 cells used, and 74 + 10 is too many. From
  // column 71 the sum is exactly 80 and the cursor rests at 81 with the wrap still pending. The
  // 100 characters split into 80 on row 3 and 20 on row 4, which gives column 21.
  const Case cases[] = {
      {75, 10, 4, 1, 4, 11},    // does not fit: starts the next row
      {71, 10, 3, 71, 3, 81},   // fits exactly, leaves the cursor past the end
      {1, 100, 3, 1, 4, 21},    // at column 1 it wraps instead of moving
      {80, 1, 3, 80, 3, 81},
      {80, 2, 4, 1, 4, 3},
  };
  for (const auto& c : cases) {
    TextScreen fresh;
    fresh.MoveCursor(3, c.column);
    std::string text;
    // The text begins with 'A', so finding that letter in the expected first cell shows where the
    // item started.
    for (std::size_t i = 0; i < c.length; ++i) text += static_cast<char>('A' + i % 26);
    fresh.PrintString(text, ItemEnd::Stay);
    EXPECT_EQ(fresh.CellAt(c.first_row, c.first_column).code, 'A') << c.column << " " << c.length;
    EXPECT_EQ(fresh.CursorRow(), c.end_row) << c.column << " " << c.length;
    EXPECT_EQ(fresh.CursorColumn(), c.end_column) << c.column << " " << c.length;
  }
}

TEST_F(ScreenTest, WrappedItemContinuesInColumnOne) {
  screen.MoveCursor(2, 1);
  // The 82 characters are too long for a row but start in column 1, so they are not moved down:
  // "ab" fills columns 79 and 80 and "cd" wraps.
  screen.PrintString(std::string(78, '.') + "abcd", ItemEnd::Stay);
  EXPECT_EQ(testing::RowText(screen, 2), std::string(78, '.') + "ab");
  EXPECT_EQ(testing::RowText(screen, 3).substr(0, 3), "cd ");
  ExpectCursor(3, 3);
}

TEST_F(ScreenTest, EmptyItemNeverStartsANewLine) {
  screen.MoveCursor(3, 80);
  // The "x" fills column 80 and leaves a wrap pending. The empty item after it must not carry that
  // wrap out, as it has no character that needs a place.
  screen.PrintString("x", ItemEnd::Stay);
  screen.PrintString("", ItemEnd::Stay);
  ExpectCursor(3, kPastEnd);
  EXPECT_TRUE(screen.IsPastEnd());
}

TEST_F(ScreenTest, NextZone) {
  struct Case {
    int column;
    std::string text;
    int end_row;
    int end_column;
    std::string row_text;  // row 3 afterwards, trailing blanks dropped
  };
  const std::string xs(80, 'x');
  // Row 3 is full of x, so the blanks written up to the next zone show up as gaps. "ABCDEFG" from
  // column 20 ends with 26 cells used, and two blanks lead to 28, hence column 29. From column 57
  // there is no further zone, so the cursor goes to row 4 and no blank is written over the x's.
  const Case cases[] = {
      {1, "1) LIC/", 3, 15, "1) LIC/       " + xs.substr(14)},
      {20, "ABCDEFG", 3, 29, xs.substr(0, 19) + "ABCDEFG  " + xs.substr(28)},
      {56, "", 3, 57, xs.substr(0, 55) + " " + xs.substr(56)},
      {57, "", 4, 1, xs},
      {15, "", 3, 29, xs.substr(0, 14) + std::string(14, ' ') + xs.substr(28)},
      {70, "", 4, 1, xs},
      {79, "ab", 4, 1, xs.substr(0, 78) + "ab"},  // past the end: the line ends
  };
  for (const auto& c : cases) {
    TextScreen fresh;
    fresh.MoveCursor(3, 1);
    fresh.WriteText(xs);
    fresh.MoveCursor(3, c.column);
    fresh.PrintString(c.text, ItemEnd::NextZone);
    EXPECT_EQ(fresh.CursorRow(), c.end_row) << c.column;
    EXPECT_EQ(fresh.CursorColumn(), c.end_column) << c.column;
    EXPECT_EQ(testing::RowText(fresh, 3), c.row_text) << c.column;
    EXPECT_EQ(testing::RowText(fresh, 4), std::string(80, ' ')) << c.column;
  }
}

TEST_F(ScreenTest, EightyCharactersWithNewLineLeaveNoEmptyRow) {
  screen.MoveCursor(4, 1);
  // The full row leaves a wrap pending, and the line end takes its place instead of adding to it.
  // Otherwise the cursor would reach row 6 and "next" would stand below an empty row.
  screen.PrintString(std::string(80, '='), ItemEnd::NewLine);
  EXPECT_EQ(testing::RowText(screen, 4), std::string(80, '='));
  ExpectCursor(5, 1);
  screen.PrintString("next", ItemEnd::NewLine);
  EXPECT_EQ(testing::Dump(screen), DumpOf({"", "", "", std::string(80, '='), "next"}));
}

TEST_F(ScreenTest, EightyCharactersWithStayOnRowTwentyFiveDoNotScroll) {
  LabelRows();
  screen.MoveCursor(25, 1);
  // Filling the last cell must not wrap at once, because a line step from row 25 would scroll the
  // area above. The wrap waits for the next character.
  screen.PrintString(std::string(80, '-'), ItemEnd::Stay);
  EXPECT_TRUE(screen.IsPastEnd());
  ExpectCursor(25, kPastEnd);
  EXPECT_EQ(screen.ScrollCount(), 0u);
  auto rows = LabelledRows();
  rows[24] = std::string(80, '-');
  EXPECT_EQ(testing::Dump(screen), DumpOf(rows));
  // A cursor move cancels the pending wrap.
  screen.MoveCursor(25, 1);
  // With the wrap cancelled, the plus sign replaces the first dash in column 1 and the other 79
  // stay.
  screen.PrintString("+", ItemEnd::Stay);
  EXPECT_EQ(testing::RowText(screen, 25), "+" + std::string(79, '-'));
  EXPECT_EQ(screen.ScrollCount(), 0u);
}

TEST_F(ScreenTest, NewLineAtTheAreaBottomScrollsOnlyTheArea) {
  LabelRows();
  screen.SetScrollArea(5, 23);
  screen.MoveCursor(23, 1);
  // "new" covers only the first three characters of "row 23", which is why the scrolled row reads
  // "new 23".
  screen.PrintString("new", ItemEnd::NewLine);
  auto rows = LabelledRows();
  rows.erase(rows.begin() + 4);                // row 5's text is lost
  // After the erase, the old "row 23" sits at index 21. The insert pushes it to index 22 and
  // brings rows 24 and 25 back to their places, so the next line has to blank that leftover label.
  rows.insert(rows.begin() + 21, "new 23");    // rows 6 to 23 moved up by one
  rows[22] = "";                               // row 23 is blank
  EXPECT_EQ(testing::Dump(screen), DumpOf(rows));
  ExpectCursor(23, 1);
  EXPECT_EQ(screen.ScrollCount(), 1u);
}

TEST_F(ScreenTest, NewLineOnRowTwentyFiveJumpsToTheAreaBottom) {
  LabelRows();
  screen.SetScrollArea(5, 23);
  screen.MoveCursor(25, 1);
  // Row 25 is below the area, so the line end scrolls rows 5 to 23 once and puts the cursor on row
  // 23. The hint itself stays, covering the first four characters of "row 25".
  screen.PrintString("hint", ItemEnd::NewLine);
  ExpectCursor(23, 1);
  auto rows = LabelledRows();
  rows.erase(rows.begin() + 4);
  rows.insert(rows.begin() + 22, "");
  rows[24] = "hint25";
  EXPECT_EQ(testing::Dump(screen), DumpOf(rows));
}

TEST_F(ScreenTest, NewLineStepOutsideTheAreaGoesDownOneRow) {
  struct Case {
    int top, bottom, row, end_row;
    unsigned scrolls;
  };
  // A step scrolls in two cases: from the area's bottom row, and from row 25, which has no row
  // below it. Elsewhere it just goes down, so row 4 enters an area starting at 5, and row 24 below
  // an area ending at 23 leads to row 25.
  const Case cases[] = {
      {5, 23, 3, 4, 0},  {5, 23, 4, 5, 0},   {5, 23, 24, 25, 0}, {5, 23, 10, 11, 0},
      {1, 24, 24, 24, 1}, {1, 24, 25, 24, 1}, {1, 25, 25, 25, 1}, {10, 10, 10, 10, 1},
  };
  for (const auto& c : cases) {
    TextScreen fresh;
    fresh.SetScrollArea(c.top, c.bottom);
    // Rows such as 3 and 24 are outside the area 5 to 23, where MoveCursor would stop with an
    // error.
    fresh.PlaceCursor(c.row, 7);
    fresh.NewLineStep();
    EXPECT_EQ(fresh.CursorRow(), c.end_row) << c.row;
    EXPECT_EQ(fresh.CursorColumn(), 1) << c.row;
    EXPECT_EQ(fresh.ScrollCount(), c.scrolls) << c.row;
  }
}

TEST_F(ScreenTest, ScrollUpBlanksTheBottomRowInTheCurrentColour) {
  LabelRows();
  // In an area of one row a scroll has nothing to move up and simply blanks that row.
  screen.SetScrollArea(10, 10);
  screen.SetForeground(4);
  screen.ScrollUp();
  auto rows = LabelledRows();
  rows[9] = "";
  EXPECT_EQ(testing::Dump(screen), DumpOf(rows));
  EXPECT_EQ(screen.CellAt(10, 1).colour, 4);
  EXPECT_EQ(screen.CellAt(10, 80).colour, 4);
  EXPECT_EQ(screen.CellAt(9, 1).colour, 7);
}

TEST_F(ScreenTest, WrittenCellsTakeTheCurrentColour) {
  screen.SetForeground(15);
  screen.PrintString("ab", ItemEnd::Stay);
  screen.SetForeground(31);
  screen.PrintString("c", ItemEnd::Stay);
  EXPECT_EQ(screen.CellAt(1, 1), (Cell{'a', 15}));
  EXPECT_EQ(screen.CellAt(1, 2), (Cell{'b', 15}));
  EXPECT_EQ(screen.CellAt(1, 3), (Cell{'c', 31}));
  // A cell that was never written keeps the starting colour 7, whatever colour is set later.
  EXPECT_EQ(screen.CellAt(1, 4), (Cell{' ', 7}));
}

TEST_F(ScreenTest, ArgumentsOutOfRangeStopWithErrorFiveAndChangeNothing) {
  LabelRows();
  screen.SetScrollArea(5, 23);
  // The cursor is put away from the area's top left corner, so a refused call that still homed it
  // would be noticed.
  screen.MoveCursor(7, 3);
  // MoveCursor takes the rows of the area and row 25, with columns 1 to 80. Rows 4 and 24 lie just
  // outside the area on either side, and {25, 0} pairs a valid row with a bad column.
  for (auto [row, column] : std::vector<std::pair<int, int>>{
           {3, 1}, {4, 1}, {24, 1}, {0, 1}, {26, 1}, {5, 0}, {5, 81}, {25, 0}, {-1, -1}}) {
    ExpectIllegalCall([&] { screen.MoveCursor(row, column); });
  }
  for (int colour : {-1, 32, 255}) ExpectIllegalCall([&] { screen.SetForeground(colour); });
  for (auto [top, bottom] : std::vector<std::pair<int, int>>{{0, 5}, {6, 5}, {1, 26}, {26, 26}}) {
    ExpectIllegalCall([&] { screen.SetScrollArea(top, bottom); });
  }
  // PlaceCursor takes all rows from 1 to 25 and also column 81, the place past the end, so 82 is
  // the first column refused on that side.
  for (auto [row, column] : std::vector<std::pair<int, int>>{{0, 1}, {26, 1}, {1, 0}, {1, 82}}) {
    ExpectIllegalCall([&] { screen.PlaceCursor(row, column); });
  }
}

TEST_F(ScreenTest, ValidCursorRowsAreTheAreaAndRowTwentyFive) {
  screen.SetScrollArea(5, 23);
  for (auto [row, column] : std::vector<std::pair<int, int>>{{5, 1}, {23, 80}, {25, 1}, {25, 80}}) {
    screen.MoveCursor(row, column);
    ExpectCursor(row, column);
  }
  screen.SetForeground(31);
  screen.SetForeground(0);
  EXPECT_EQ(screen.Foreground(), 0);
}

TEST_F(ScreenTest, SettingTheAreaMovesTheCursorWithoutClearing) {
  LabelRows();
  screen.SetScrollArea(5, 23);
  ExpectCursor(5, 1);
  EXPECT_EQ(screen.ScrollTop(), 5);
  EXPECT_EQ(screen.ScrollBottom(), 23);
  // Resetting gives all 25 rows to the area, which is one more than the area a new screen starts
  // with.
  screen.ResetScrollArea();
  ExpectCursor(1, 1);
  EXPECT_EQ(screen.ScrollTop(), 1);
  EXPECT_EQ(screen.ScrollBottom(), 25);
  screen.SetScrollArea(25, 25);
  ExpectCursor(25, 1);
  EXPECT_EQ(testing::Dump(screen), DumpOf(LabelledRows()));
  EXPECT_EQ(screen.ScrollCount(), 0u);
}

TEST_F(ScreenTest, ClearScrollAreaKeepsTheRowsOutside) {
  LabelRows();
  screen.SetScrollArea(5, 23);
  screen.MoveCursor(12, 40);
  screen.SetForeground(2);
  // Clearing sends the cursor to the area's top left corner and blanks in the current colour, but
  // leaves the area's bounds and the colour setting as they were.
  screen.ClearScrollArea();
  auto rows = LabelledRows();
  for (int row = 5; row <= 23; ++row) rows[row - 1] = "";
  EXPECT_EQ(testing::Dump(screen), DumpOf(rows));
  ExpectCursor(5, 1);
  EXPECT_EQ(screen.CellAt(5, 1).colour, 2);
  EXPECT_EQ(screen.CellAt(4, 1).colour, 7);
  EXPECT_EQ(screen.ScrollTop(), 5);
  EXPECT_EQ(screen.Foreground(), 2);
}

TEST_F(ScreenTest, ClearScreenBlanksTheAreaAndRowTwentyFive) {
  LabelRows();
  screen.MoveCursor(10, 10);
  // With the starting area, rows 1 to 24 and row 25 together make up the whole screen, so nothing
  // remains.
  screen.ClearScreen();
  EXPECT_EQ(testing::Dump(screen), DumpOf({}));
  ExpectCursor(1, 1);

  LabelRows();
  screen.SetScrollArea(5, 23);
  // With a smaller area, rows 1 to 4 and row 24 belong to neither part and keep their labels.
  screen.ClearScreen();
  auto rows = LabelledRows();
  for (int row = 5; row <= 23; ++row) rows[row - 1] = "";
  rows[24] = "";
  EXPECT_EQ(testing::Dump(screen), DumpOf(rows));
  ExpectCursor(5, 1);
}

TEST_F(ScreenTest, StoredCodesShowAsGlyphs) {
  screen.MoveCursor(2, 1);
  // The string is built from a list of characters because a plain literal would end at the leading
  // zero code. The escapes \16 and \33 are octal, that is 14 and 27. Each of the ten codes takes
  // one cell, which puts the cursor in column 11.
  const std::string glyphs = {'\0', '\1', '\6', '\b', '\16', '\33', ' ', '\x7F', '\xC9', '\xFF'};
  screen.PrintString(glyphs, ItemEnd::Stay);
  EXPECT_EQ(testing::RowText(screen, 2).substr(0, glyphs.size()), glyphs);
  ExpectCursor(2, 1 + static_cast<int>(glyphs.size()));
}

TEST_F(ScreenTest, ControlCodes) {
  struct Case {
    const char* name;
    int top, bottom, row, column;
    std::uint8_t code;
    int end_row, end_column;
  };
  // Tab stops are 1, 9, 17 and so on up to 73, so a tab from 73 ends past the row; one that starts
  // there wraps first and then reaches column 9. Right and left cross to the neighbouring row only
  // inside the area and not beyond its bottom or top row. Left from past the end counts from
  // column 80 and gives 79. Up and down do nothing at the area's edge or outside it.
  const Case cases[] = {
      {"bell", 1, 24, 3, 5, 7, 3, 5},
      {"tab from 1", 1, 24, 3, 1, 9, 3, 9},
      {"tab from a stop", 1, 24, 3, 9, 9, 3, 17},
      {"tab from 72", 1, 24, 3, 72, 9, 3, 73},
      {"tab from 73", 1, 24, 3, 73, 9, 3, kPastEnd},
      {"tab past end", 1, 24, 3, kPastEnd, 9, 4, 9},
      {"line feed", 1, 24, 3, 40, 10, 4, 1},
      {"carriage return", 1, 24, 3, 40, 13, 4, 1},
      {"home", 5, 23, 12, 40, 11, 5, 1},
      {"home from 25", 5, 23, 25, 40, 11, 5, 1},
      {"right", 1, 24, 3, 40, 28, 3, 41},
      {"right at 80", 1, 24, 3, 80, 28, 4, 1},
      {"right past end", 1, 24, 3, kPastEnd, 28, 4, 1},
      {"right at 80 on the bottom row", 5, 23, 23, 80, 28, 23, 80},
      {"right past end on the bottom row", 5, 23, 23, kPastEnd, 28, 23, 80},
      {"right at 80 outside the area", 5, 23, 25, 80, 28, 25, 80},
      {"left", 1, 24, 3, 40, 29, 3, 39},
      {"left past end", 1, 24, 3, kPastEnd, 29, 3, 79},
      {"left at 1", 1, 24, 3, 1, 29, 2, 80},
      {"left at 1 on the top row", 5, 23, 5, 1, 29, 5, 1},
      {"left at 1 outside the area", 5, 23, 25, 1, 29, 25, 1},
      {"up", 5, 23, 10, 7, 30, 9, 7},
      {"up on the top row", 5, 23, 5, 7, 30, 5, 7},
      {"up outside the area", 5, 23, 25, 7, 30, 25, 7},
      {"down", 5, 23, 10, 7, 31, 11, 7},
      {"down on the bottom row", 5, 23, 23, 7, 31, 23, 7},
      {"down outside the area", 5, 23, 3, 7, 31, 3, 7},
  };
  for (const auto& c : cases) {
    TextScreen fresh;
    fresh.SetScrollArea(c.top, c.bottom);
    // PlaceCursor can set both a pending wrap and a row outside the area, and the cases need both.
    fresh.PlaceCursor(c.row, c.column);
    fresh.WriteCharacter(c.code);
    EXPECT_EQ(fresh.CursorRow(), c.end_row) << c.name;
    EXPECT_EQ(fresh.CursorColumn(), c.end_column) << c.name;
    EXPECT_EQ(fresh.ScrollCount(), 0u) << c.name;
    // Nothing but the blanks of a tab is stored.
    std::string dump = testing::Dump(fresh);
    // The dump drops trailing blanks, so the cells a tab writes leave no trace in it, and an
    // unwritten screen is just 25 line ends.
    EXPECT_EQ(dump, std::string(kScreenRows, '\n')) << c.name;
  }
}

TEST_F(ScreenTest, TabWritesBlanksOverTheCells) {
  screen.WriteText("abcdefghijkl");
  screen.MoveCursor(1, 3);
  // From column 3 the tab blanks columns 3 to 8 and stops on 9, so "cdefgh" is lost and "ijkl"
  // stays.
  screen.WriteCharacter(9);
  EXPECT_EQ(testing::Dump(screen), DumpOf({"ab      ijkl"}));
  ExpectCursor(1, 9);
}

TEST_F(ScreenTest, FormFeedClearsTheScreen) {
  LabelRows();
  screen.MoveCursor(10, 10);
  screen.WriteCharacter(12);
  EXPECT_EQ(testing::Dump(screen), DumpOf({}));
  ExpectCursor(1, 1);
}

TEST_F(ScreenTest, ControlCodesInsideAnItemAct) {
  screen.MoveCursor(2, 1);
  // Code \x1D moves the cursor left: "f" is written in column 9 after the tab, the cursor steps
  // from 10 back to 9, and "g" replaces it. Both the carriage return and the line feed start a new
  // row.
  screen.PrintString("ab\rcd\ne\tf\x1Dg", ItemEnd::Stay);
  EXPECT_EQ(testing::Dump(screen), DumpOf({"", "ab", "cd", "e       g"}));
  ExpectCursor(4, 10);
}

// Records what the observer is told and what the journal holds at that moment.
class JournalObserver : public ScreenObserver {
 public:
  // Taking the changes empties the journal, so each call adds only what is new since the last one.
  // The call is counted even when the journal is empty, as after a cursor move.
  void ScreenChanged(TextScreen& screen) override {
    ++calls;
    auto taken = screen.TakeChanges();
    for (auto& change : taken) changes.push_back(std::move(change));
  }
  int calls = 0;
  std::vector<ScreenChange> changes;
};

// Colours are dropped here, so tests that care about them look at the cells themselves.
std::string CellCodes(const std::vector<Cell>& cells) {
  std::string text;
  for (const Cell& cell : cells) text += static_cast<char>(cell.code);
  return text;
}

TEST_F(ScreenTest, JournalRecordsCellsScrollsAndTheBell) {
  screen.SetRecording(true);
  screen.MoveCursor(2, 3);
  screen.PrintString("abc", ItemEnd::Stay);
  screen.SetForeground(4);
  // "abcde" ends with 7 cells used, and 7 blanks lead to the zone at 14. They join the same entry,
  // and the colour change does not split it because each cell carries its own colour.
  screen.PrintString("de", ItemEnd::NextZone);  // joins the entry: same row, next column
  screen.WriteCharacter(7);
  screen.MoveCursor(24, 78);
  // Columns 78 to 80 take "wxy". The "z" needs the next row, but 24 is the area's bottom, so the
  // scroll is recorded before "z" appears in column 1. A reader who replays the entries must keep
  // this order.
  screen.WriteText("wxyz");  // wraps: the tail goes to the next row, which scrolls
  auto changes = screen.TakeChanges();
  EXPECT_TRUE(screen.TakeChanges().empty());

  ASSERT_EQ(changes.size(), 5u);
  EXPECT_EQ(changes[0].kind, ScreenChange::Kind::Cells);
  EXPECT_EQ(changes[0].row, 2);
  EXPECT_EQ(changes[0].column, 3);
  EXPECT_EQ(CellCodes(changes[0].cells), "abcde" + std::string(7, ' '));
  EXPECT_EQ(changes[0].cells[2].colour, 7);
  EXPECT_EQ(changes[0].cells[3].colour, 4);
  EXPECT_EQ(changes[1].kind, ScreenChange::Kind::Bell);
  EXPECT_EQ(changes[2].kind, ScreenChange::Kind::Cells);
  EXPECT_EQ(changes[2].row, 24);
  EXPECT_EQ(changes[2].column, 78);
  EXPECT_EQ(CellCodes(changes[2].cells), "wxy");
  EXPECT_EQ(changes[3].kind, ScreenChange::Kind::Scroll);
  // In a scroll entry, row is the top of the scrolled area, and colour is the one its new bottom
  // row is blanked in.
  EXPECT_EQ(changes[3].row, 1);
  EXPECT_EQ(changes[3].bottom, 24);
  EXPECT_EQ(changes[3].colour, 4);
  EXPECT_EQ(changes[4].kind, ScreenChange::Kind::Cells);
  EXPECT_EQ(changes[4].row, 24);
  EXPECT_EQ(changes[4].column, 1);
  EXPECT_EQ(CellCodes(changes[4].cells), "z");
}

TEST_F(ScreenTest, JournalRecordsClearedRowsAndNothingWhileOff) {
  screen.PrintString("unrecorded", ItemEnd::NewLine);
  screen.WriteCharacter(7);
  EXPECT_TRUE(screen.TakeChanges().empty());

  // Recording starts from this point on; what was printed or rung before it is not added
  // afterwards.
  screen.SetRecording(true);
  screen.SetScrollArea(5, 7);
  screen.ClearScreen();
  auto changes = screen.TakeChanges();
  ASSERT_EQ(changes.size(), 4u);
  // The cleared area comes first, row by row, and row 25 last, each as one entry of 80 cells.
  // Setting the area adds no entry.
  const int rows[] = {5, 6, 7, 25};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(changes[i].kind, ScreenChange::Kind::Cells);
    EXPECT_EQ(changes[i].row, rows[i]);
    EXPECT_EQ(changes[i].column, 1);
    EXPECT_EQ(CellCodes(changes[i].cells), std::string(80, ' '));
  }
}

TEST_F(ScreenTest, ObserverHearsOncePerOperationThatChangedSomething) {
  JournalObserver observer;
  screen.SetObserver(&observer);
  screen.SetRecording(true);

  screen.PrintString(std::string(100, 'a'), ItemEnd::NewLine);  // wraps and ends its line
  EXPECT_EQ(observer.calls, 1);
  ASSERT_EQ(observer.changes.size(), 2u);
  EXPECT_EQ(observer.changes[0].cells.size(), 80u);  // a fitting run is one block
  EXPECT_EQ(observer.changes[1].cells.size(), 20u);

  screen.MoveCursor(5, 5);  // a move alone: the backend needs the cursor
  EXPECT_EQ(observer.calls, 2);
  screen.MoveCursor(5, 5);  // no move, no change
  screen.SetForeground(3);
  EXPECT_EQ(observer.calls, 2);
  try {
    // A refused move changes nothing, so the observer must not be told of it either.
    screen.MoveCursor(0, 0);
  } catch (const ProgramStop&) {
  }
  EXPECT_EQ(observer.calls, 2);

  {
    // While the update object lives, the notice is held back; leaving the block sends a single one
    // for both prints.
    ScreenUpdate update(screen);
    screen.PrintString("one", ItemEnd::Stay);
    screen.PrintString("two", ItemEnd::NewLine);
    EXPECT_EQ(observer.calls, 2);
  }
  EXPECT_EQ(observer.calls, 3);
  // The two items stand side by side on row 5, so they make one entry although they were printed
  // by separate calls.
  EXPECT_EQ(CellCodes(observer.changes.back().cells), "onetwo");
  // The observer is local to this test while the fixture's screen outlives it, so it is detached
  // before it goes away.
  screen.SetObserver(nullptr);
}

}  // namespace
}  // namespace velmarik
