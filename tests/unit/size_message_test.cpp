#include "console/terminal/size_message.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace velmarik {
namespace {

TEST(SizeMessage, WordsWrapAtTheWindowsWidth) {
  struct Case {
    std::string text;
    int width;
    std::vector<std::string> lines;
  } cases[] = {
      {"a bb ccc", 4, {"a bb", "ccc"}},
      {"a bb ccc", 8, {"a bb ccc"}},
      {"a bb ccc", 7, {"a bb", "ccc"}},
      {"  a   bb  ", 10, {"a bb"}},  // blanks between words become one
      {"abcdefgh ij", 3, {"abc", "def", "gh", "ij"}},  // a word wider than the window is cut
      {"ab abcdef", 3, {"ab", "abc", "def"}},
      {"abc", 0, {"a", "b", "c"}},
      {"", 80, {}},
  };
  for (const Case& c : cases) EXPECT_EQ(WrapWords(c.text, c.width), c.lines) << c.text << " in " << c.width;
}

TEST(SizeMessage, NamesTheSizeAndWhatToDoInLinesOfTheWindow) {
  EXPECT_EQ(SizeMessage(80, 24),
            "This window has 80 columns and 24 rows. Make the window at least 80 columns by\r\n"
            "25 rows, or press Ctrl-C to quit.");
  EXPECT_EQ(SizeMessage(30, 10),
            "This window has 30 columns and\r\n10 rows. Make the window at\r\nleast 80 columns by 25 rows,\r\n"
            "or press Ctrl-C to quit.");
}

}  // namespace
}  // namespace velmarik
