// Terminals of other sizes than 80x25: too small waits with a plain message, larger
// shows the grid at the top left, and a change of size redraws.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "program_session.hpp"

namespace velmarik::e2e {
namespace {

// These tests start the program in windows of several sizes, or resize it while it runs, and
// compare the screen with the message or the 80x25 grid expected. The function below looks once at
// the screen as last read and does not read further output, so a caller waits first or calls it
// from a polled predicate. It matches a text only within a single row.
bool ScreenShows(const TerminalHarness& terminal, const std::string& text, int rows) {
  for (int row = 1; row <= rows; ++row) {
    if (terminal.RowText(row).find(text) != std::string::npos) return true;
  }
  return false;
}

TEST(TerminalSize, TooSmallAtStartWaitsUntilLargeEnough) {
  ProgramSession session;
  LaunchOptions options = session.Options();
  // One row short with the width still 80, so the height alone must bring up the message.
  options.rows = 24;
  ASSERT_TRUE(session.Start(options));
  TerminalHarness& terminal = session.terminal;
  // Some plain words appear, and not the introduction.
  ASSERT_TRUE(terminal.WaitUntil([&] { return terminal.RowTextTrimmed(1) != "" || terminal.RowTextTrimmed(2) != ""; },
                                 TerminalHarness::kDefaultTimeout, "a message about the terminal size"));
  EXPECT_FALSE(ScreenShows(terminal, "press enter to continue", 24));
  // The same process must carry on from the message to the introduction, without a restart.
  terminal.Resize(25, 80);
  ASSERT_TRUE(session.PassIntroduction());
  EXPECT_TRUE(session.WaitForMenu());
  EXPECT_TRUE(session.Quit());
}

// The message is word-wrapped to the window and says what to do; Ctrl-C at it ends
// the program at once with Ctrl-C's status, the terminal's modes given back, whatever
// else was typed before.
TEST(TerminalSize, TheMessageWrapsItsWordsAndCtrlCAtItEndsTheProgram) {
  struct Case {
    int rows;
    int columns;
    // One entry per screen row. A line may fill the width exactly: "This window has 30 columns
    // and" is 30 characters. In the 80-column case the first line has 78, and adding " 25" would
    // make 81, so "25" wraps.
    std::vector<std::string> lines;
  } cases[] = {
      {24, 80,
       {"This window has 80 columns and 24 rows. Make the window at least 80 columns by",
        "25 rows, or press Ctrl-C to quit."}},
      {20, 60,
       {"This window has 60 columns and 20 rows. Make the window at",
        "least 80 columns by 25 rows, or press Ctrl-C to quit."}},
      {10, 30,
       {"This window has 30 columns and", "10 rows. Make the window at", "least 80 columns by 25 rows,",
        "or press Ctrl-C to quit."}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.columns) + "x" + std::to_string(c.rows));
    ProgramSession session;
    LaunchOptions options = session.Options();
    options.rows = c.rows;
    options.columns = c.columns;
    ASSERT_TRUE(session.Start(options));
    TerminalHarness& terminal = session.terminal;
    // The last line sits in the row equal to the line count, row 4 for the 30-column case. Waiting
    // for it lets the loop compare the rows without waits.
    ASSERT_TRUE(terminal.WaitForTextAt(static_cast<int>(c.lines.size()), 1, c.lines.back()));
    for (std::size_t i = 0; i < c.lines.size(); ++i) {
      EXPECT_EQ(terminal.RowTextTrimmed(static_cast<int>(i) + 1), c.lines[i]);
    }
    terminal.Type("q\r");
    // The byte 3 is what the Ctrl-C key sends; the expected status is 128 + 2, the number of
    // SIGINT.
    terminal.Type("\x03");
    EXPECT_EQ(terminal.WaitForExit(), 130);
    EXPECT_TRUE(session.ModesRestored());
    EXPECT_FALSE(ScreenShows(terminal, "*Break*", c.rows));
  }
}

TEST(TerminalSize, ShrinkingHidesTheGridAndGrowingBackRedrawsIt) {
  ProgramSession session;
  ASSERT_TRUE(session.StartAtMenu());
  TerminalHarness& terminal = session.terminal;
  // No Enter follows, so the digit stays an unfinished entry throughout both resizes.
  terminal.Type("9");
  ASSERT_TRUE(terminal.WaitForTextAt(16, 16, "9"));
  terminal.Resize(20, 60);
  // The redraw happens some time after the resize, so the menu's absence has to be polled for,
  // over the 20 rows that remain.
  ASSERT_TRUE(terminal.WaitUntil([&] { return !ScreenShows(terminal, "SELECT an option:", 20); },
                                 TerminalHarness::kDefaultTimeout, "the menu to give way to a message"));
  terminal.Resize(25, 80);
  ASSERT_TRUE(terminal.WaitForTextAt(6, 1, "SELECT an option:"));
  // The entry in progress is kept and drawn again.
  ASSERT_TRUE(terminal.WaitForTextAt(16, 1, std::string(kMenuPrompt) + "9"));
  EXPECT_EQ(terminal.RowTextTrimmed(1), "                      P A R K I N G  C I T A T I O N S  version 1.0");
  EXPECT_EQ(terminal.RowTextTrimmed(25), kMenuHint);
  // Checks that the redraw brings back the colours too: the title is bright blue, PC colour 9.
  EXPECT_EQ(terminal.CellColour(1, 30), 9);
  terminal.Type("\r");
  ASSERT_TRUE(session.WaitForMenu(17));
  EXPECT_TRUE(session.Quit());
}

TEST(TerminalSize, ALargerTerminalShowsTheGridAtTheTopLeft) {
  ProgramSession session;
  ASSERT_TRUE(session.StartAtMenu());
  TerminalHarness& terminal = session.terminal;
  terminal.Resize(30, 100);
  terminal.Type("0\r");
  ASSERT_TRUE(session.WaitForMenu(17));
  EXPECT_EQ(terminal.RowTextTrimmed(1), "                      P A R K I N G  C I T A T I O N S  version 1.0");
  // Exactly 80 hyphens in a window of 100 columns: the rule must not stretch, and nothing may
  // stand to its right.
  EXPECT_EQ(terminal.RowTextTrimmed(24), std::string(80, '-'));
  EXPECT_EQ(terminal.RowTextTrimmed(25), kMenuHint);
  for (int row = 26; row <= 30; ++row) EXPECT_EQ(terminal.RowTextTrimmed(row), "") << "row " << row;
  session.Choose(7);
  ASSERT_EQ(terminal.WaitForExit(), 0);
  // The farewell frame keeps its place as well, with corners in columns 1 and 75 of rows 1 and 9,
  // and the cursor below it at row 11.
  EXPECT_EQ(terminal.CellCodePoint(1, 1), U'\u2554');
  EXPECT_EQ(terminal.CellCodePoint(9, 75), U'\u255D');
  EXPECT_EQ(terminal.CursorPosition(), std::pair(11, 1));
}

}  // namespace
}  // namespace velmarik::e2e
