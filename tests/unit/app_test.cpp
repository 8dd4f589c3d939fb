/*
 * Checks the fixed screens, the menu and whole runs of the program without a real terminal. A test
 * queues keys on a headless console, calls the code, then reads back the cells, cursor and scroll
 * area of the text screen. Whole runs end in a thrown ProgramStop, which the fixture hands back as
 * a value. Where the terminal itself matters, a recording one lists the calls it got, so that
 * their order can be compared.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "app/command_interpreter.hpp"
#include "app/farewell.hpp"
#include "app/main_menu.hpp"
#include "app/main_program.hpp"
#include "app/menu_choices.hpp"
#include "app/program_state.hpp"
#include "app/status_header.hpp"
#include "console/program_stop.hpp"
#include "test_support.hpp"

namespace velmarik {
namespace {

// Cuts blanks at the end only; those in front stay, so a comparison still proves the column a text
// starts in.
std::string Trim(std::string text) {
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

TEST(Farewell, NineFramedLinesOf75Characters) {
  auto lines = FarewellLines();
  ASSERT_EQ(lines.size(), 9u);
  for (const auto& line : lines) EXPECT_EQ(line.size(), 75u) << line;
  // Code page 437 has the double-line frame at these codes: a corner, 73 bars and a corner make
  // the 75 characters.
  EXPECT_EQ(lines[0], "\xC9" + std::string(73, '\xCD') + "\xBB");
  EXPECT_EQ(lines[8], "\xC8" + std::string(73, '\xCD') + "\xBC");
  for (int i = 1; i <= 7; ++i) {
    EXPECT_EQ(lines[i].front(), '\xBA');
    EXPECT_EQ(lines[i].back(), '\xBA');
  }
  EXPECT_EQ(lines[5], "\xBA" + std::string(73, ' ') + "\xBA");
  EXPECT_EQ(lines[7], "\xBA" + std::string(73, ' ') + "\xBA");
}

TEST(StatusHeader, LabelsAndRulesInLightBlue) {
  testing::HeadlessConsole headless;
  Console& console = headless.console;
  DrawStatusHeader(console);
  TextScreen& screen = console.Screen();
  EXPECT_EQ(Trim(testing::RowText(screen, 1)),
            "                      P A R K I N G  C I T A T I O N S  version 1.0");
  EXPECT_EQ(Trim(testing::RowText(screen, 2)), "");
  EXPECT_EQ(Trim(testing::RowText(screen, 3)),
            "Current file:                  Current mode:                Current time:");
  EXPECT_EQ(testing::RowText(screen, 4), std::string(80, '-'));
  EXPECT_EQ(testing::RowText(screen, 24), std::string(80, '-'));
  // CellAt takes the row first, then the column, so the next check reads the last cell of the
  // lower rule. Drawing in colour 9 must not stick: the foreground is 7 again afterwards.
  EXPECT_EQ(screen.CellAt(1, 23).colour, 9);
  EXPECT_EQ(screen.CellAt(24, 80).colour, 9);
  EXPECT_EQ(screen.Foreground(), 7);
  // The rule of row 24 fills the row without scrolling anything.
  EXPECT_EQ(screen.CursorRow(), 24);
  // The 80th character leaves the cursor waiting behind the end of its row; a wrap at that moment
  // would have moved it on to row 25.
  EXPECT_TRUE(screen.IsPastEnd());
}

TEST(MainMenu, AsksAgainForNumbersOutsideTheRangeWithoutAMessage) {
  testing::HeadlessConsole headless;
  Console& console = headless.console;
  DrawStatusHeader(console);
  // 0 and 8 lie just outside the range of 1 to 7, and 32767 is the largest value the 16-bit choice
  // can hold. The four refused answers and the 3 are each ended by Enter.
  headless.Type("0\r8\r-5\r32767\r3\r");
  // 99 is no menu number, so the 3 expected below can only have been stored by MainMenu.
  std::int16_t choice = 99;
  MainMenu(console, "Velmarik", choice);
  EXPECT_EQ(choice, 3);
  TextScreen& screen = console.Screen();
  // The menu leaves rows 5 to 23 and 25 blank and the whole screen as scroll area.
  for (int row = 5; row <= 23; ++row) EXPECT_EQ(Trim(testing::RowText(screen, row)), "") << row;
  EXPECT_EQ(Trim(testing::RowText(screen, 25)), "");
  EXPECT_EQ(screen.ScrollTop(), 1);
  EXPECT_EQ(screen.ScrollBottom(), 25);
  // substr counts from 0, so the file name starts in column 16 and the mode in column 47, each two
  // blanks behind its label.
  EXPECT_EQ(testing::RowText(screen, 3).substr(15, 8), "Velmarik");
  EXPECT_EQ(testing::RowText(screen, 3).substr(46, 6), "SELECT");
  // Of the clock only the colon is compared, since the digits depend on when the test runs.
  EXPECT_EQ(testing::RowText(screen, 3)[77], ':');
}

TEST(MenuChoices, NumbersOneToSevenEachWithALabelThatCoversTheLastOne) {
  std::span<const MenuChoice> choices = MenuChoices();
  ASSERT_EQ(choices.size(), 7u);
  for (std::int16_t number = 1; number <= 7; ++number) {
    const MenuChoice* choice = FindMenuChoice(number);
    ASSERT_NE(choice, nullptr) << number;
    EXPECT_EQ(choice->number, number);
    EXPECT_NE(choice->operation, nullptr) << number;
    // Choice 6 leaves "SELECT" standing.
    if (number == 6) {
      EXPECT_EQ(choice->mode_label, nullptr);
    } else {
      ASSERT_NE(choice->mode_label, nullptr) << number;
      // Labels are written over one another in the same place, so each needs the full six
      // characters: a bare "ADD" over "SEARCH" would leave "ADDRCH".
      EXPECT_EQ(std::string(choice->mode_label).size(), 6u) << number;
    }
  }
  EXPECT_STREQ(FindMenuChoice(1)->mode_label, "ADD   ");
  EXPECT_STREQ(FindMenuChoice(4)->mode_label, "SEARCH");
  EXPECT_STREQ(FindMenuChoice(7)->mode_label, "QUIT  ");
  // Both ends of the 16-bit range are looked up too; a number without an entry gives a null
  // pointer, which callers have to check for.
  for (std::int16_t none : {0, 8, -5, 32767, -32768}) EXPECT_EQ(FindMenuChoice(none), nullptr) << none;
}

// A run of the main program in a folder of its own, with a command interpreter
// that ends at once.
class MainProgramRun : public ::testing::Test {
 protected:
  // Types `keys` and runs the program until it ends.
  static ProgramStop Run(testing::HeadlessConsole& headless, const char* keys) {
    // All keys are queued before the start, so they must include the ones that quit the program;
    // its end arrives as the exception caught below.
    headless.Type(keys);
    ProgramState state;
    try {
      RunMainProgram(headless.console, state);
    } catch (const ProgramStop& stop) {
      return stop;
    }
  }

  // Members are built from top to bottom and destroyed in reverse: the folder exists before it is
  // entered, and outlasts the object that entered it.
  testing::TemporaryDirectory directory;
  testing::CurrentDirectory in_directory{directory.Path()};
  testing::EnvironmentVariable interpreter{"COMSPEC", "/bin/true"};
};

TEST_F(MainProgramRun, WithoutATerminalTheProgramRunsToItsFarewell) {
  testing::HeadlessConsole headless;
  // In the menu, 6 starts the command interpreter and 7 quits, each confirmed by Enter.
  const ProgramStop stop = Run(headless, "\r6\r7\r");
  EXPECT_EQ(stop.kind, StopKind::Normal);
  TextScreen& screen = headless.console.Screen();
  EXPECT_EQ(testing::RowText(screen, 1).substr(0, 75), FarewellLines()[0]);
  EXPECT_EQ(screen.CursorRow(), 11);
  // No key is left over, so the run went through the whole script and did not stop early.
  EXPECT_EQ(headless.keys.Remaining(), 0u);
}

TEST_F(MainProgramRun, CapsLockIsOnUntilTheFarewellAndTheInterpreterGetsTheTerminal) {
  testing::RecordingTerminal terminal;
  testing::HeadlessConsole headless(terminal);
  EXPECT_EQ(Run(headless, "\r6\r7\r").kind, StopKind::Normal);
  // The order is the point: the interpreter's turn falls inside the Caps Lock span, and the lock
  // is released once, at the end.
  const std::vector<std::string> expected = {"Caps Lock on", "hand over", "take back", "Caps Lock off"};
  EXPECT_EQ(terminal.calls, expected);
}

TEST_F(MainProgramRun, TheScreenTakesOverTheCursorWhereTheInterpreterLeftIt) {
  struct Case {
    std::optional<std::pair<int, int>> left_at;  // as the terminal tells it
    int row;
    int column;
  } cases[] = {
      {std::nullopt, 5, 7},  // a terminal that does not tell: the cursor stays
      {std::make_pair(12, 34), 12, 34},
      // Below the scroll area (rows 1 to 24 here): a line end, which scrolls it.
      {std::make_pair(25, 80), 24, 1},
  };
  for (const Case& c : cases) {
    testing::RecordingTerminal terminal;
    terminal.left_at = c.left_at;
    testing::HeadlessConsole headless(terminal);
    // The start differs from the positions reported in the other cases, so a cursor that merely
    // stayed put would fail there.
    headless.console.MoveCursor(5, 7);
    RunCommandInterpreter(headless.console);
    // Called directly, without the main program around it, the interpreter causes no Caps Lock
    // calls.
    EXPECT_EQ(terminal.calls, (std::vector<std::string>{"hand over", "take back"}));
    EXPECT_EQ(headless.console.Screen().CursorRow(), c.row);
    EXPECT_EQ(headless.console.Screen().CursorColumn(), c.column);
  }
}

}  // namespace
}  // namespace velmarik
