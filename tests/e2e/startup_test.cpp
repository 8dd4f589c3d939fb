// Start-up: the introduction, the default database file and the status header.
#include <gtest/gtest.h>

#include <chrono>
#include <ctime>
#include <filesystem>
#include <regex>
#include <set>

#include "program_session.hpp"

namespace velmarik::e2e {
namespace {

// Eighty hyphens fill a whole row, so comparing RowText with it also shows a rule that is too
// short or starts late.
const std::string kRule(80, '-');

// Gives the time in this process's local zone, so a comparison with the screen needs the program
// to use the same zone. The five characters and the closing null take 6 of the 8 bytes.
std::string HoursAndMinutes(std::chrono::system_clock::time_point when) {
  const std::time_t seconds = std::chrono::system_clock::to_time_t(when);
  std::tm local{};
  localtime_r(&seconds, &local);
  char text[8];
  std::strftime(text, sizeof text, "%H:%M", &local);
  return text;
}

TEST(ProgramStart, ShowsTheIntroductionAndWaitsForEnter) {
  ProgramSession session;
  ASSERT_TRUE(session.Start());
  TerminalHarness& terminal = session.terminal;
  ASSERT_TRUE(terminal.WaitForTextAt(6, 1, "press enter to continue"));
  // The prompt fills columns 1 to 23, so an entry right after it starts in column 24. The cursor
  // is waited for separately, because the text can arrive in an earlier read than the cursor's
  // last move.
  ASSERT_TRUE(terminal.WaitForCursor(6, 24));
  EXPECT_EQ(terminal.RowTextTrimmed(1), "This is a simple database program that tracks parking tickets for a");
  EXPECT_EQ(terminal.RowTextTrimmed(2), "small police department");
  for (int row : {3, 4, 5}) EXPECT_EQ(terminal.RowTextTrimmed(row), "") << "row " << row;
  EXPECT_EQ(terminal.RowTextTrimmed(6), "press enter to continue");
  for (int row = 7; row <= 25; ++row) EXPECT_EQ(terminal.RowTextTrimmed(row), "") << "row " << row;
  EXPECT_EQ(terminal.CellColour(1, 1), 7);
  EXPECT_TRUE(terminal.WaitUntil([&] { return terminal.CursorVisible(); }, TerminalHarness::kDefaultTimeout,
                                 "the cursor shown for the entry"));
  // Whatever is typed before Enter is taken and thrown away.
  terminal.Type("anything\r");
  EXPECT_TRUE(session.WaitForMenu());
}

TEST(ProgramStart, DrawsTheStatusHeaderFrameAndMenu) {
  ProgramSession session;
  ASSERT_TRUE(session.StartAtMenu());
  TerminalHarness& terminal = session.terminal;

  // Only the right end is trimmed, so the 22 leading blanks are part of the check on where the
  // title stands.
  EXPECT_EQ(terminal.RowTextTrimmed(1),
            "                      P A R K I N G  C I T A T I O N S  version 1.0");
  EXPECT_EQ(terminal.RowTextTrimmed(2), "");
  const std::string row3 = terminal.RowText(3);
  EXPECT_EQ(row3.substr(0, 15), "Current file:  ");
  // The fields of row 3 lie edge to edge: 15 + 16 + 15 + 14 + 15 + 5 = 80 columns. Comparing the
  // values with their trailing blanks shows that nothing is left over between a value and the next
  // label.
  EXPECT_EQ(terminal.TextAt(3, 16, 16), "Velmarik        ");
  EXPECT_EQ(terminal.TextAt(3, 32, 15), "Current mode:  ");
  EXPECT_EQ(terminal.TextAt(3, 47, 14), "SELECT        ");
  EXPECT_EQ(terminal.TextAt(3, 61, 15), "Current time:  ");
  // Both parts need two digits: 07:05 matches, while 7:05 and 24:00 do not.
  EXPECT_TRUE(std::regex_match(terminal.TextAt(3, 76, 5), std::regex("([01][0-9]|2[0-3]):[0-5][0-9]")))
      << terminal.TextAt(3, 76, 5);
  EXPECT_EQ(terminal.RowText(4), kRule);
  EXPECT_EQ(terminal.RowText(24), kRule);

  const char* const menu[] = {"",
                              "SELECT an option:",
                              "",
                              "  1) ADD entries to parking database and save on disk",
                              "  2) VIEW contents of parking database on screen",
                              "  3) PRINT parking database on system printer",
                              "  4) SEARCH for a specific entry in parking database",
                              "  5) CHANGE parking database filename",
                              "  6) EXIT temporarily to DOS (type 'exit' to return)",
                              "  7) QUIT parking database program",
                              "",
                              "Choice (1-7):"};
  // The first string belongs to row 5, so row 16 reads menu[11], the prompt. A string added to the
  // array needs both loop bounds moved with it.
  for (int row = 5; row <= 16; ++row) EXPECT_EQ(terminal.RowTextTrimmed(row), menu[row - 5]) << "row " << row;
  for (int row = 17; row <= 23; ++row) EXPECT_EQ(terminal.RowTextTrimmed(row), "") << "row " << row;
  EXPECT_EQ(terminal.RowTextTrimmed(25), kMenuHint);
  // The prompt ends in column 13, and the entry starts after two blank columns.
  EXPECT_EQ(terminal.CursorPosition(), std::pair(16, 16));
}

TEST(ProgramStart, ShowsTheTimeOfDay) {
  const auto before = std::chrono::system_clock::now();
  ProgramSession session;
  ASSERT_TRUE(session.StartAtMenu());
  // The menu rounds to the nearest second, so a minute may have begun in between.
  const auto after = std::chrono::system_clock::now() + std::chrono::seconds(1);
  // The two ends cover every minute the header can show, as long as the start takes less than a
  // minute. With a start at 10:59:58 and a menu drawn at 10:59:59.6, the header rounds to 11:00;
  // the later end, 11:00:00.6 or after, allows it. When both ends fall in the same minute the set
  // holds one string.
  const std::set<std::string> possible = {HoursAndMinutes(before), HoursAndMinutes(after)};
  // TextAt takes no new output from the terminal, so this is still the screen that the wait for
  // the menu left, drawn before the later end was taken.
  EXPECT_TRUE(possible.count(session.terminal.TextAt(3, 76, 5)) == 1) << session.terminal.TextAt(3, 76, 5);
  EXPECT_TRUE(session.Quit());
}

TEST(ProgramStart, ColoursTheHeaderLightBlueAndItsValuesGrey) {
  ProgramSession session;
  ASSERT_TRUE(session.StartAtMenu());
  TerminalHarness& terminal = session.terminal;
  struct Span {
    int row, first, last, colour;
  };
  // Columns count from 1 and both ends are included. The title, for example, follows 22 blanks and
  // is 45 characters long, which gives columns 23 to 67.
  const Span spans[] = {
      {1, 23, 67, 9},   // title and version
      {3, 1, 13, 9},    // "Current file:"
      {3, 16, 23, 7},   // the file name
      {3, 32, 44, 9},   // "Current mode:"
      {3, 47, 52, 7},   // the mode
      {3, 61, 73, 9},   // "Current time:"
      {3, 76, 80, 7},   // the time
      {4, 1, 80, 9},    // rule under the header
      {24, 1, 80, 9},   // rule above the hint
      {6, 1, 17, 7},    // the menu body
      {16, 1, 13, 7},   // the prompt
      {25, 1, 48, 7},   // the hint
  };
  for (const Span& span : spans) {
    for (int column = span.first; column <= span.last; ++column) {
      // A blank shows no foreground, so its colour would say nothing about what is seen.
      if (terminal.CellCodePoint(span.row, column) == U' ') continue;
      EXPECT_EQ(terminal.CellColour(span.row, column), span.colour)
          << "row " << span.row << ", column " << column;
    }
  }
  EXPECT_EQ(terminal.CellBackground(1, 30), 0);
}

TEST(ProgramStart, CreatesAnEmptyDefaultDatabaseFile) {
  ProgramSession session;
  // The later checks prove that the program made the file only if the session's directory starts
  // without it.
  ASSERT_FALSE(std::filesystem::exists(session.directory / "Velmarik"));
  ASSERT_TRUE(session.Start());
  ASSERT_TRUE(session.terminal.WaitForTextAt(6, 1, "press enter to continue"));
  // The file exists before the introduction is answered.
  ASSERT_TRUE(std::filesystem::is_regular_file(session.directory / "Velmarik"));
  EXPECT_EQ(std::filesystem::file_size(session.directory / "Velmarik"), 0u);
  ASSERT_TRUE(session.PassIntroduction());
  ASSERT_TRUE(session.WaitForMenu());
  EXPECT_TRUE(session.Quit());
  // Reaching the menu and quitting must not write anything, so the size is checked again after the
  // end.
  EXPECT_EQ(std::filesystem::file_size(session.directory / "Velmarik"), 0u);
}

TEST(ProgramStart, LeavesAnExistingDatabaseFileUnchanged) {
  ProgramSession session;
  // Not a multiple of the record length, and with every byte value, so that any
  // truncation, padding or rewrite shows.
  std::string bytes;
  // The values run from 0 to 255 and then from 0 to 43.
  for (int i = 0; i < 300; ++i) bytes += static_cast<char>(i % 256);
  session.directory.WriteFile("Velmarik", bytes);
  ASSERT_TRUE(session.StartAtMenu());
  EXPECT_TRUE(session.Quit());
  EXPECT_EQ(session.directory.ReadFile("Velmarik"), bytes);
}

// The header shows the default spelling, while the file on disk keeps its own. The last two checks
// tell the names apart only on a file system that distinguishes case.
TEST(ProgramStart, UsesAnExistingFileWhoseNameDiffersOnlyInCase) {
  ProgramSession session;
  session.directory.WriteFile("VELMARIK", "");
  ASSERT_TRUE(session.StartAtMenu());
  EXPECT_EQ(session.terminal.TextAt(3, 16, 8), "Velmarik");
  EXPECT_TRUE(session.Quit());
  EXPECT_FALSE(std::filesystem::exists(session.directory / "Velmarik"));
  EXPECT_TRUE(std::filesystem::exists(session.directory / "VELMARIK"));
}

// Only standard output goes to the file, so the introduction and the menu can still be passed
// through the terminal.
TEST(ProgramStart, RedirectedOutputLeavesTheScreenOnTheTerminal) {
  ProgramSession session;
  LaunchOptions options = session.Options();
  options.stdout_file = (session.directory / "stdout.txt").string();
  ASSERT_TRUE(session.Start(options));
  ASSERT_TRUE(session.PassIntroduction());
  ASSERT_TRUE(session.WaitForMenu());
  EXPECT_TRUE(session.Quit());
  // After the program has quit, the top left cell holds the corner of a double-line box, so the
  // last screen also went to the terminal.
  EXPECT_EQ(session.terminal.CellCodePoint(1, 1), U'\u2554');
  // The harness creates this file before the program runs, so an empty file means that the program
  // wrote nothing to its standard output.
  EXPECT_EQ(session.directory.ReadFile("stdout.txt"), "");
}

}  // namespace
}  // namespace velmarik::e2e
