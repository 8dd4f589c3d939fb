// Texts written as runs of glyphs must leave the screen exactly as the same bytes
// written one character at a time do, wherever a control code stands in them and
// wherever the row ends.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/screen.hpp"
#include "tests/unit/test_support.hpp"

namespace velmarik {
namespace {

// The text through WriteText on one screen and byte by byte through
// WriteCharacter on another, both starting at the same column.
void ExpectSameAsByteByByte(const std::string& text, int start_column) {
  TextScreen runs;
  TextScreen bytes;
  for (TextScreen* screen : {&runs, &bytes}) {
    screen->SetScrollArea(3, 6);
    screen->PlaceCursor(6, start_column);
  }
  runs.WriteText(text);
  for (char c : text) bytes.WriteCharacter(static_cast<std::uint8_t>(c));
  ASSERT_EQ(testing::Dump(runs), testing::Dump(bytes)) << "length " << text.size() << " from " << start_column;
  for (int row = 1; row <= kScreenRows; ++row) {
    for (int column = 1; column <= kScreenColumns; ++column) {
      ASSERT_EQ(runs.CellAt(row, column), bytes.CellAt(row, column)) << row << "," << column;
    }
  }
  EXPECT_EQ(runs.CursorRow(), bytes.CursorRow());
  EXPECT_EQ(runs.CursorColumn(), bytes.CursorColumn());
  EXPECT_EQ(runs.ScrollCount(), bytes.ScrollCount());
}

TEST(ScreenRunsTest, OneCodeAnywhereInTextsOfManyLengths) {
  // Codes that act (line feed, tab, cursor right, bell, cursor down) and control
  // codes stored as glyphs (0, 1, 27), then 127 and 255, glyphs above them.
  const std::vector<char> codes = {'\n', '\t', 28, 7, 0, 1, 27, 31, 127, '\xff'};
  for (std::size_t length = 1; length <= 40; ++length) {
    for (std::size_t at = 0; at < length; ++at) {
      for (char code : codes) {
        std::string text = testing::Letters(length);
        text[at] = code;
        ExpectSameAsByteByByte(text, 1);
      }
    }
  }
}

TEST(ScreenRunsTest, RunsAcrossTheRowEnd) {
  for (int start_column : {1, 60, 73, 74, 79, 80}) {
    for (std::size_t length : {1u, 7u, 8u, 9u, 15u, 16u, 17u, 80u, 81u, 200u}) {
      ExpectSameAsByteByByte(testing::Letters(length), start_column);
      std::string with_code = testing::Letters(length);
      with_code[length / 2] = '\r';
      ExpectSameAsByteByByte(with_code, start_column);
    }
  }
}

}  // namespace
}  // namespace velmarik
