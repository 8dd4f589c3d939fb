// The main menu: choices out of range, entries that are no number, the command
// interpreter and quitting.
#include <gtest/gtest.h>

#include <cstddef>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "program_session.hpp"

namespace velmarik::e2e {
namespace {

const std::string kRule(80, '-');
const std::string kPromptTrimmed = "Choice (1-7):";

int CountOf(const std::string& haystack, const std::string& needle) {
  int count = 0;
  for (auto at = haystack.find(needle); at != std::string::npos; at = haystack.find(needle, at + 1)) ++count;
  return count;
}

class MainMenuRejectedChoice : public ::testing::TestWithParam<const char*> {};

TEST_P(MainMenuRejectedChoice, AsksAgainOnTheNextRowWithoutAMessage) {
  ProgramSession session;
  ASSERT_TRUE(session.StartAtMenu());
  TerminalHarness& terminal = session.terminal;
  terminal.Type(std::string(GetParam()) + "\r");
  ASSERT_TRUE(session.WaitForMenu(17));
  EXPECT_EQ(terminal.RowTextTrimmed(16), std::string(kMenuPrompt) + GetParam());
  EXPECT_EQ(terminal.RowTextTrimmed(17), kPromptTrimmed);
  for (int row = 18; row <= 23; ++row) EXPECT_EQ(terminal.RowTextTrimmed(row), "") << "row " << row;
  EXPECT_EQ(terminal.TextAt(3, 47, 6), "SELECT");
  EXPECT_EQ(terminal.RowTextTrimmed(25), kMenuHint);
  // A good choice after the rejected one still works.
  EXPECT_TRUE(session.Quit());
}

INSTANTIATE_TEST_SUITE_P(OutOfRange, MainMenuRejectedChoice, ::testing::Values("0", "8", "-5", "32767"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                           std::string name = info.param;
                           return name[0] == '-' ? "Minus" + name.substr(1) : name;
                         });

// An entry that is no choice at all: its messages follow on the rows below it, then
// the prompt again.
struct RefusedEntry {
  const char* name;
  const char* typed;
  const char* shown;  // Caps Lock is on: an unshifted letter comes out capital
  std::vector<std::string> rows;  // from row 17 down to the prompt asking again
};

void PrintTo(const RefusedEntry& entry, std::ostream* out) { *out << entry.name; }

class MainMenuRefusedEntry : public ::testing::TestWithParam<RefusedEntry> {};

TEST_P(MainMenuRefusedEntry, ShowsItsMessagesAndAsksAgain) {
  const RefusedEntry& entry = GetParam();
  ProgramSession session;
  ASSERT_TRUE(session.StartAtMenu());
  TerminalHarness& terminal = session.terminal;
  terminal.Type(std::string(entry.typed) + "\r");
  const int prompt_row = 17 + static_cast<int>(entry.rows.size());
  ASSERT_TRUE(session.WaitForMenu(prompt_row));
  EXPECT_EQ(terminal.RowTextTrimmed(16), std::string(kMenuPrompt) + entry.shown);
  for (std::size_t i = 0; i < entry.rows.size(); ++i) {
    EXPECT_EQ(terminal.RowTextTrimmed(17 + static_cast<int>(i)), entry.rows[i]) << "row " << 17 + i;
  }
  EXPECT_EQ(terminal.RowTextTrimmed(prompt_row), kPromptTrimmed);
  EXPECT_EQ(terminal.TextAt(3, 47, 6), "SELECT");
  EXPECT_TRUE(session.Quit());
}

INSTANTIATE_TEST_SUITE_P(
    MainMenu, MainMenuRefusedEntry,
    ::testing::Values(RefusedEntry{"AWordIsRefusedWithRedoFromStart", "1x", "1X", {"", "Redo from start"}},
                      RefusedEntry{"ANumberTooLargeForAnIntegerGivesOverflow", "32768", "32768",
                                   {"", "Overflow", "Redo from start"}}),
    [](const ::testing::TestParamInfo<RefusedEntry>& info) { return std::string(info.param.name); });

TEST(MainMenu, CapsLockInvertsTheCaseOfTypedLetters) {
  ProgramSession session;
  ASSERT_TRUE(session.StartAtMenu());
  TerminalHarness& terminal = session.terminal;
  terminal.Type("aB");
  ASSERT_TRUE(terminal.WaitForTextAt(16, 16, "Ab"));
  terminal.Type("\r");
  ASSERT_TRUE(session.WaitForMenu(19));
  EXPECT_TRUE(session.Quit());
}

// Answers 0 at the prompts of rows 16 to 23; the entry on row 23 moves the menu area
// up by one row, and the prompt stands on row 23 again.
bool AnswerUntilTheMenuScrolls(ProgramSession& session) {
  TerminalHarness& terminal = session.terminal;
  for (int row = 16; row <= 23; ++row) {
    if (!session.WaitForMenu(row)) return false;
    terminal.Type("0\r");
  }
  // The prompt stood on row 23 before the last entry as well: wait for the scroll.
  return terminal.WaitForTextAt(15, 1, std::string(kMenuPrompt) + "0") && session.WaitForMenu(23);
}

TEST(MainMenu, EntriesPastTheBottomRowScrollOnlyTheMenuArea) {
  ProgramSession session;
  ASSERT_TRUE(session.StartAtMenu());
  TerminalHarness& terminal = session.terminal;
  ASSERT_TRUE(AnswerUntilTheMenuScrolls(session));
  EXPECT_EQ(terminal.RowTextTrimmed(5), "SELECT an option:");
  EXPECT_EQ(terminal.RowTextTrimmed(14), "");
  for (int row = 15; row <= 22; ++row) {
    EXPECT_EQ(terminal.RowTextTrimmed(row), std::string(kMenuPrompt) + "0") << "row " << row;
  }
  EXPECT_EQ(terminal.RowTextTrimmed(1), "                      P A R K I N G  C I T A T I O N S  version 1.0");
  EXPECT_EQ(terminal.TextAt(3, 16, 8), "Velmarik");
  EXPECT_EQ(terminal.RowText(4), kRule);
  EXPECT_EQ(terminal.RowText(24), kRule);
  EXPECT_EQ(terminal.RowTextTrimmed(25), kMenuHint);
  EXPECT_TRUE(session.Quit());
}

TEST(MainMenu, DrawsOnlyWhatChanges) {
  ProgramSession session;
  ASSERT_TRUE(session.StartAtMenu());
  TerminalHarness& terminal = session.terminal;
  ASSERT_TRUE(AnswerUntilTheMenuScrolls(session));
  terminal.Settle();
  // One typed character is echoed as little more than itself.
  std::size_t before = terminal.Received().size();
  terminal.Type("9");
  ASSERT_TRUE(terminal.WaitForTextAt(23, 16, "9"));
  EXPECT_LE(terminal.Received().size() - before, 16u);
  // A scroll of the menu area moves the rows on the terminal instead of sending them
  // again, which would take well over a thousand bytes.
  terminal.Settle();
  before = terminal.Received().size();
  terminal.Type("\r");
  ASSERT_TRUE(terminal.WaitForTextAt(22, 1, std::string(kMenuPrompt) + "9"));
  ASSERT_TRUE(session.WaitForMenu(23));
  terminal.Settle();
  EXPECT_LE(terminal.Received().size() - before, 200u);
  EXPECT_TRUE(session.Quit());
}

TEST(MainMenu, AChoiceShowsItsModeLabel) {
  ProgramSession session;
  ASSERT_TRUE(session.StartAtMenu());
  TerminalHarness& terminal = session.terminal;
  session.Choose(2);
  ASSERT_TRUE(terminal.WaitForTextAt(3, 47, "VIEW  "));
  EXPECT_EQ(terminal.TextAt(3, 32, 15), "Current mode:  ");
  EXPECT_EQ(terminal.CellColour(3, 47), 7);
}

TEST(MainMenu, QuitShowsTheFarewellFrameAndEndsWithExitCodeZero) {
  ProgramSession session;
  ASSERT_TRUE(session.StartAtMenu());
  TerminalHarness& terminal = session.terminal;
  session.Choose(7);
  ASSERT_EQ(terminal.WaitForExit(), 0);
  EXPECT_EQ(terminal.RowText(1), Utf8(U'\u2554') + Repeat(U'\u2550', 73) + Utf8(U'\u2557') + "     ");
  for (int row = 2; row <= 8; ++row) {
    EXPECT_EQ(terminal.CellCodePoint(row, 1), U'\u2551') << "row " << row;
    EXPECT_EQ(terminal.CellCodePoint(row, 75), U'\u2551') << "row " << row;
    EXPECT_EQ(terminal.TextAt(row, 76, 5), "     ") << "row " << row;
  }
  for (int row : {6, 8}) EXPECT_EQ(terminal.TextAt(row, 2, 73), std::string(73, ' ')) << "row " << row;
  for (int row : {2, 3, 4, 5, 7}) {
    EXPECT_NE(terminal.TextAt(row, 2, 73), std::string(73, ' ')) << "notice line on row " << row;
  }
  EXPECT_EQ(terminal.RowText(9), Utf8(U'\u255A') + Repeat(U'\u2550', 73) + Utf8(U'\u255D') + "     ");
  for (int row = 10; row <= 25; ++row) EXPECT_EQ(terminal.RowTextTrimmed(row), "") << "row " << row;
  for (int column = 1; column <= 75; ++column) EXPECT_EQ(terminal.CellColour(1, column), 7);
  EXPECT_EQ(terminal.CursorPosition(), std::pair(11, 1));
  EXPECT_TRUE(terminal.CursorVisible());
  EXPECT_TRUE(session.ModesRestored());
  // Quitting prints neither a report nor the key request.
  EXPECT_EQ(terminal.Received().find(kKeyRequest), std::string::npos);
}

TEST(MainMenu, ALongFileNameCoversTheModeLabelUntilTheHeaderIsRedrawn) {
  ProgramSession session;
  LaunchOptions options = session.Options();
  options.environment["COMSPEC"] = "/bin/true";
  ASSERT_TRUE(session.Start(options));
  ASSERT_TRUE(session.PassIntroduction());
  ASSERT_TRUE(session.WaitForMenu());
  TerminalHarness& terminal = session.terminal;
  session.Choose(5);
  ASSERT_GT(terminal.WaitForTextAnywhere("Filename:  "), 0);
  terminal.Type("abcdefghijklmnopqrst\r");
  ASSERT_TRUE(session.WaitForMenu());
  EXPECT_EQ(terminal.TextAt(3, 1, 60), "Current file:  ABCDEFGHIJKLMNOPQRSTent mode:  SELECT        ");
  // A shorter name blanks only the columns of its own field.
  session.Choose(5);
  ASSERT_GT(terminal.WaitForTextAnywhere("Filename:  "), 0);
  terminal.Type("b\r");
  ASSERT_TRUE(terminal.WaitForTextAt(3, 16, "B               QRSTent mode:"));
  ASSERT_TRUE(session.WaitForMenu());
  // The header drawn again after the command interpreter is whole.
  session.Choose(6);
  ASSERT_TRUE(terminal.WaitForTextAt(3, 1, "Current file:  B               Current mode:  SELECT"));
  ASSERT_TRUE(session.WaitForMenu());
  EXPECT_TRUE(session.Quit());
}

TEST(MainMenu, TheHintCoversOnlyItsOwnColumnsOfALongerAnswer) {
  ProgramSession session;
  ASSERT_TRUE(session.StartAtMenu());
  TerminalHarness& terminal = session.terminal;
  session.Choose(3);
  ASSERT_TRUE(terminal.WaitForTextAt(25, 1, "Enter P to print or R to return to main menu:  "));
  terminal.Type("rABCDEF\r");
  ASSERT_TRUE(terminal.WaitForTextAt(25, 1, std::string(kMenuHint) + "abcdef"));
  ASSERT_TRUE(session.WaitForMenu());
  EXPECT_EQ(terminal.RowTextTrimmed(25), std::string(kMenuHint) + "abcdef");
  // Once a choice is made the row is blank again.
  session.Choose(7);
  EXPECT_EQ(terminal.WaitForExit(), 0);
  EXPECT_EQ(session.directory.ReadFile("printer.out"), "");
}

class CommandInterpreter : public ::testing::Test {
 protected:
  ProgramSession session;
  TerminalHarness& terminal = session.terminal;

  // Runs choice 6 with the given environment and checks the interpreter's screen.
  void RunInterpreter(const std::map<std::string, std::string>& environment) {
    session.directory.WriteFile("interpreter.sh", InterpreterScript("INTERPRETER RUNNING"),
                                std::filesystem::perms::owner_all);
    LaunchOptions options = session.Options();
    for (const auto& [name, value] : environment) options.environment[name] = value;
    ASSERT_TRUE(session.Start(options));
    ASSERT_TRUE(session.PassIntroduction());
    ASSERT_TRUE(session.WaitForMenu());
    session.Choose(6);
    ASSERT_TRUE(terminal.WaitForTextAt(1, 1, "INTERPRETER RUNNING"));
    ASSERT_TRUE(terminal.WaitForCursor(2, 1));
    for (int row = 2; row <= 25; ++row) EXPECT_EQ(terminal.RowTextTrimmed(row), "") << "row " << row;
    EXPECT_TRUE(terminal.CursorVisible());
    // The interpreter gets the terminal in the modes it had before the program.
    EXPECT_TRUE(session.ModesRestored());
    // Caps Lock is the program's own: the interpreter reads the letters as typed.
    terminal.Type("exit\r");
    // The header is redrawn as soon as the interpreter ends, which may clear its last
    // line before a look at the screen: what the terminal received tells for sure.
    ASSERT_TRUE(terminal.WaitUntil([&] { return terminal.Received().find("read:exit") != std::string::npos; }));
    ASSERT_TRUE(session.WaitForMenu());
    EXPECT_EQ(terminal.RowTextTrimmed(1), "                      P A R K I N G  C I T A T I O N S  version 1.0");
    EXPECT_EQ(terminal.TextAt(3, 1, 31), "Current file:  Velmarik        ");
    EXPECT_EQ(terminal.RowText(4), kRule);
    EXPECT_EQ(terminal.RowText(24), kRule);
    EXPECT_EQ(terminal.RowTextTrimmed(6), "SELECT an option:");
    EXPECT_EQ(terminal.RowTextTrimmed(25), kMenuHint);
    EXPECT_TRUE(session.Quit());
  }
};

TEST_F(CommandInterpreter, RunsComspecAndRedrawsTheHeaderAfterwards) {
  RunInterpreter({{"COMSPEC", (session.directory / "interpreter.sh").string()}});
}

TEST_F(CommandInterpreter, FallsBackToShellWithoutComspec) {
  RunInterpreter({{"SHELL", (session.directory / "interpreter.sh").string()}});
}

TEST_F(CommandInterpreter, AnInterpreterThatCannotRunIsIllegalFunctionCall) {
  LaunchOptions options = session.Options();
  options.environment["COMSPEC"] = (session.directory / "missing-interpreter").string();
  ASSERT_TRUE(session.Start(options));
  ASSERT_TRUE(session.PassIntroduction());
  ASSERT_TRUE(session.WaitForMenu());
  session.Choose(6);
  int row = terminal.WaitForTextAnywhere("Illegal function call in module VELMARIK at address ");
  ASSERT_GT(row, 0);
  ASSERT_TRUE(terminal.WaitForText(row + 2, kKeyRequest));
  EXPECT_EQ(session.PressKeyUntilExit(), ErrorExitStatus("Illegal function call"));
  EXPECT_TRUE(session.ModesRestored());
}

TEST_F(CommandInterpreter, AnInterpreterThatEndsAtOnceReturnsToTheMenu) {
  LaunchOptions options = session.Options();
  options.environment["COMSPEC"] = "/bin/true";
  ASSERT_TRUE(session.Start(options));
  ASSERT_TRUE(session.PassIntroduction());
  ASSERT_TRUE(session.WaitForMenu());
  session.Choose(6);
  // The menu on the screen looks the same before and after, so the test waits for
  // the second drawing of it to arrive.
  ASSERT_TRUE(terminal.WaitUntil([&] { return CountOf(terminal.Received(), "SELECT an option:") >= 2; }));
  ASSERT_TRUE(session.WaitForMenu());
  EXPECT_EQ(terminal.TextAt(3, 16, 8), "Velmarik");
  EXPECT_TRUE(session.Quit());
}

}  // namespace
}  // namespace velmarik::e2e
