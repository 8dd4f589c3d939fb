#include "console/console.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "tests/unit/test_support.hpp"

namespace velmarik {
namespace {

using testing::DumpOf;
using testing::HeadlessConsole;

// One print item of the console: a text, or a number item given as a single, a
// whole number or a ready-made number text.
struct Item {
  enum class Kind { Text, Single, WholeNumber, NumberText };
  Kind kind = Kind::Text;
  std::string text;
  float single = 0;
  std::int64_t whole = 0;
  ItemEnd end = ItemEnd::Stay;
};

Item Text(std::string text, ItemEnd end = ItemEnd::Stay) {
  return {Item::Kind::Text, std::move(text), 0, 0, end};
}
Item Single(float value, ItemEnd end = ItemEnd::Stay) { return {Item::Kind::Single, {}, value, 0, end}; }
Item Whole(std::int64_t value, ItemEnd end = ItemEnd::Stay) {
  return {Item::Kind::WholeNumber, {}, 0, value, end};
}
Item NumberText(std::string text, ItemEnd end = ItemEnd::Stay) {
  return {Item::Kind::NumberText, std::move(text), 0, 0, end};
}

void Print(Console& console, const Item& item) {
  switch (item.kind) {
    case Item::Kind::Text: console.PrintString(item.text, item.end); break;
    case Item::Kind::Single: console.PrintSingle(item.single, item.end); break;
    case Item::Kind::WholeNumber: console.PrintWholeNumber(item.whole, item.end); break;
    case Item::Kind::NumberText: console.PrintNumberText(item.text, item.end); break;
  }
}

std::string Xs(int count) { return std::string(static_cast<std::size_t>(count), 'x'); }

// Print statements (each ending with a NewLine item) that place number items, and
// what they leave on the screen and, routed to the printer one by one, in its bytes.
struct NumberItemCase {
  const char* name;
  std::vector<std::vector<Item>> statements;
  std::vector<std::string> screen_rows;  // trailing blanks dropped
  int cursor_row;
  int cursor_column;
  std::string printed;
};

const std::vector<NumberItemCase>& NumberItemCases() {
  static const std::vector<NumberItemCase> cases = {
      {"each number item carries one trailing blank",
       {{Whole(5), Text(" total records on file"), Whole(-32768), Single(0.1f), NumberText("-7"),
         Whole(123456789012LL, ItemEnd::NewLine)}},
       {" 5  total records on file-32768  .1 -7  123456789012"},
       2,
       1,
       " 5  total records on file-32768  .1 -7  123456789012 \r\n"},
      {"a page line and a number line",
       {{Text("PAGE "), Whole(12, ItemEnd::NewLine)}, {Single(12.5f), NumberText("-7", ItemEnd::NewLine)}},
       {"PAGE  12", " 12.5 -7"},
       3,
       1,
       "PAGE  12 \r\n 12.5 -7 \r\n"},
      // FitsOnLine counts the trailing blank: 14 characters at column 70 do not fit.
      {"a fourteen-character number at column 70 starts the next line",
       {{Text(Xs(69)), Single(12345678.0f, ItemEnd::NewLine)}},
       {Xs(69), " 1.234568E+07"},
       3,
       1,
       Xs(69) + "\r\n 1.234568E+07 \r\n"},
      {"a number text that does not fit starts the next line",
       {{Text(Xs(70)), NumberText(" 1.234568E+07", ItemEnd::NewLine)}},
       {Xs(70), " 1.234568E+07"},
       3,
       1,
       Xs(70) + "\r\n 1.234568E+07 \r\n"},
      // At column 67 the item ends in column 80; the printer then breaks the line by
      // itself, so its line end leaves an empty line.
      {"a fourteen-character number at column 67 fills the line",
       {{Text(Xs(66)), Single(12345678.0f, ItemEnd::NewLine)}},
       {Xs(66) + " 1.234568E+07"},
       2,
       1,
       Xs(66) + " 1.234568E+07 \r\n\r\n"},
  };
  return cases;
}

TEST(ConsoleNumberItems, OnTheScreen) {
  for (const NumberItemCase& c : NumberItemCases()) {
    HeadlessConsole headless;
    for (const auto& statement : c.statements) {
      for (const Item& item : statement) Print(headless.console, item);
    }
    const TextScreen& screen = headless.console.Screen();
    EXPECT_EQ(testing::Dump(screen), DumpOf(c.screen_rows)) << c.name;
    EXPECT_EQ(screen.CursorRow(), c.cursor_row) << c.name;
    EXPECT_EQ(screen.CursorColumn(), c.cursor_column) << c.name;
    EXPECT_EQ(headless.printed, "") << c.name;
  }
}

TEST(ConsoleNumberItems, TheSameOnThePrinter) {
  for (const NumberItemCase& c : NumberItemCases()) {
    HeadlessConsole headless;
    for (const auto& statement : c.statements) {
      headless.console.SelectPrinter();
      for (const Item& item : statement) Print(headless.console, item);
    }
    EXPECT_EQ(headless.printed, c.printed) << c.name;
    const TextScreen& screen = headless.console.Screen();
    EXPECT_EQ(testing::Dump(screen), DumpOf({})) << c.name;
    EXPECT_EQ(screen.CursorRow(), 1) << c.name;
    EXPECT_EQ(screen.CursorColumn(), 1) << c.name;
  }
}

TEST(ConsoleNumberItems, StayOnTheLineWithTheCursorAfterTheBlank) {
  HeadlessConsole headless;
  headless.console.PrintWholeNumber(5, ItemEnd::Stay);
  EXPECT_EQ(headless.console.Screen().CursorColumn(), 4);
  headless.console.MoveCursor(3, 70);
  headless.console.PrintSingle(12345678.0f, ItemEnd::Stay);
  EXPECT_EQ(testing::RowText(headless.console.Screen(), 3), std::string(80, ' '));
  EXPECT_EQ(testing::RowText(headless.console.Screen(), 4).substr(0, 15), " 1.234568E+07  ");
  EXPECT_EQ(headless.console.Screen().CursorRow(), 4);
  EXPECT_EQ(headless.console.Screen().CursorColumn(), 15);
}

// The printer's statement ends with the number item's line end: the next item is
// the screen's again.
TEST(ConsoleNumberItems, ANumberItemsLineEndEndsThePrintersStatement) {
  HeadlessConsole headless;
  headless.console.SelectPrinter();
  headless.console.PrintWholeNumber(12, ItemEnd::NewLine);
  headless.console.PrintSingle(3.0f, ItemEnd::Stay);
  EXPECT_EQ(headless.printed, " 12 \r\n");
  EXPECT_EQ(testing::Dump(headless.console.Screen()), DumpOf({" 3"}));
}

}  // namespace
}  // namespace velmarik
