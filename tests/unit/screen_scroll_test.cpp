// Long runs of scrolls in changing scroll areas, checked against a plain model of
// the rows, so that the screen's row order stays right however often its rows
// have come round.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/screen.hpp"
#include "tests/unit/test_support.hpp"

namespace velmarik {
namespace {

// The rows as plain texts, scrolled by moving the texts themselves.
struct RowModel {
  std::vector<std::string> rows = std::vector<std::string>(kScreenRows);
  void Scroll(int top, int bottom) {
    rows.erase(rows.begin() + (top - 1));
    rows.insert(rows.begin() + (bottom - 1), std::string());
  }
  std::string Dump() const {
    std::string dump;
    for (const std::string& row : rows) dump += row + '\n';
    return dump;
  }
};

struct ScrollStep {
  int top;
  int bottom;
  int scrolls;
};

TEST(ScreenScrollTest, RowsKeepTheirOrderThroughScrollsInChangingAreas) {
  const std::vector<ScrollStep> steps = {
      {1, 24, 30}, {6, 23, 40}, {5, 23, 7}, {1, 25, 3}, {10, 10, 2},
      {24, 25, 5}, {1, 2, 1},   {6, 23, 19}, {3, 20, 55}, {1, 24, 25},
  };
  TextScreen screen;
  RowModel model;
  int label = 0;
  for (const ScrollStep& step : steps) {
    screen.SetScrollArea(step.top, step.bottom);
    for (int n = 0; n < step.scrolls; ++n) {
      // Every row is written anew before the scroll, so each holds a distinct text.
      for (int row = 1; row <= kScreenRows; ++row) {
        std::string text = "L" + std::to_string(label++);
        screen.PlaceCursor(row, 1);
        screen.WriteText(text + std::string(8 - text.size(), ' '));
        model.rows[row - 1] = text;
      }
      screen.ScrollUp();
      model.Scroll(step.top, step.bottom);
      ASSERT_EQ(testing::Dump(screen), model.Dump()) << step.top << "-" << step.bottom << " #" << n;
    }
  }
}

TEST(ScreenScrollTest, CellsAndRowTextFollowTheScrolledRows) {
  TextScreen screen;
  screen.SetScrollArea(6, 23);
  for (int row = 6; row <= 23; ++row) {
    screen.PlaceCursor(row, 80);
    screen.PutGlyph(static_cast<std::uint8_t>('A' + row));
  }
  screen.SetForeground(4);
  for (int n = 0; n < 20; ++n) screen.ScrollUp();
  // Twenty scrolls of an 18-row area push every written row out; each new bottom
  // row was blanked in the colour of its scroll.
  for (int row = 6; row <= 23; ++row) {
    EXPECT_EQ(testing::RowText(screen, row), std::string(kScreenColumns, ' ')) << row;
    EXPECT_EQ(screen.CellAt(row, 80), (Cell{32, 4})) << row;
  }
  screen.ResetScrollArea();
  screen.PlaceCursor(25, 1);
  screen.WriteText("last");
  screen.SetScrollArea(5, 25);
  screen.ScrollUp();
  EXPECT_EQ(testing::RowText(screen, 24).substr(0, 4), "last");
  EXPECT_EQ(screen.CellAt(25, 1), (Cell{32, 4}));
  EXPECT_EQ(screen.ScrollCount(), 21u);
}

}  // namespace
}  // namespace velmarik
