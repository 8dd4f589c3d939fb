// The harness itself, proved against the system shell before it judges the program.
#include <signal.h>
#include <termios.h>

#include <gtest/gtest.h>

#include "scratch_directory.hpp"
#include "terminal_harness.hpp"

namespace velmarik::e2e {
namespace {

// The tests run small shell scripts in a pseudo-terminal and compare what the harness reports with
// what each script is known to do. The function below packs a script into LaunchOptions as
// `/bin/sh -c`, leaving the window at 25 rows by 80 columns and the standard streams on the
// terminal. A test first waits for a text or for the exit, since the screen, cursor and received
// bytes move on only as the harness reads. A script that pauses at `read line` on the terminal
// holds its state until the test types Enter.
LaunchOptions Shell(const ScratchDirectory& directory, const std::string& script) {
  LaunchOptions options;
  options.program = "/bin/sh";
  options.arguments = {"-c", script};
  options.working_directory = directory.Path().string();
  return options;
}

TEST(TerminalHarness, ShowsTextAndCursorOfPlacedOutput) {
  ScratchDirectory directory;
  TerminalHarness terminal;
  // The doubled backslash leaves `\033` for the shell's printf, which turns it into ESC. The
  // placing sequence counts from 1, so "bottom" fills columns 1 to 6 of row 25 and leaves the
  // cursor in column 7.
  ASSERT_TRUE(terminal.Start(Shell(directory, "printf '\\033[3;16Hhello\\033[25;1Hbottom'; read line")));
  // "bottom" is written after "hello", so once it shows, row 3 can be checked without another
  // wait.
  ASSERT_TRUE(terminal.WaitForText(25, "bottom"));
  EXPECT_EQ(terminal.TextAt(3, 16, 5), "hello");
  EXPECT_EQ(terminal.RowTextTrimmed(3), std::string(15, ' ') + "hello");
  // size() counts bytes, which equals the 80 columns here because the row holds only ASCII.
  EXPECT_EQ(terminal.RowText(3).size(), 80u);
  EXPECT_EQ(terminal.CursorPosition(), std::pair(25, 7));
  terminal.Type("\r");
  EXPECT_EQ(terminal.WaitForExit(), 0);
}

struct ColourCase {
  // Becomes the end of the test's name, so it must be unique and made of letters and digits.
  const char* name;
  // Pasted into a single-quoted printf format, so it must hold neither a quote nor a percent sign.
  const char* sequence;
  // PC numbering swaps red and blue against the terminal's: sequence 34 (blue, 4) gives 1, and 31
  // (red, 1) gives 4.
  int pc_colour;
};

class TerminalHarnessColour : public ::testing::TestWithParam<ColourCase> {};

TEST_P(TerminalHarnessColour, MapsTerminalColoursBackToPcColours) {
  ScratchDirectory directory;
  TerminalHarness terminal;
  // Only the X takes the colour under test; the reset before the full stop returns that cell to
  // the default, expected below as 7.
  ASSERT_TRUE(terminal.Start(Shell(directory, std::string("printf '") + GetParam().sequence + "X\\033[0m.'")));
  ASSERT_TRUE(terminal.WaitForText(1, "X."));
  EXPECT_EQ(terminal.CellColour(1, 1), GetParam().pc_colour) << GetParam().sequence;
  EXPECT_EQ(terminal.CellColour(1, 2), 7);
  EXPECT_EQ(terminal.WaitForExit(), 0);
}

// Bright colours are the base number plus 8, so bold blue and bright blue both give 1 + 8 = 9.
// Palette index 12 is 4 + 8 in the terminal's order and therefore 9 as well.
INSTANTIATE_TEST_SUITE_P(Sequences, TerminalHarnessColour,
                         ::testing::Values(ColourCase{"Blue", "\\033[34m", 1}, ColourCase{"Green", "\\033[32m", 2},
                                           ColourCase{"Red", "\\033[31m", 4}, ColourCase{"Grey", "\\033[37m", 7},
                                           ColourCase{"BrightBlue", "\\033[94m", 9},
                                           ColourCase{"IndexedBrightBlue", "\\033[38;5;12m", 9},
                                           ColourCase{"BoldBlue", "\\033[1;34m", 9},
                                           ColourCase{"BrightWhite", "\\033[97m", 15},
                                           ColourCase{"RgbWhite", "\\033[38;2;255;255;255m", 15},
                                           ColourCase{"Default", "\\033[39m", 7}),
                         [](const ::testing::TestParamInfo<ColourCase>& info) { return std::string(info.param.name); });

TEST(TerminalHarness, DecodesUtf8IntoCells) {
  ScratchDirectory directory;
  TerminalHarness terminal;
  // Nine octal bytes make three characters of three bytes each; `\342\225\220` is U+2550, which
  // must land in column 2 alone.
  ASSERT_TRUE(terminal.Start(Shell(directory, "printf '\\342\\225\\224\\342\\225\\220\\342\\225\\227'")));
  ASSERT_TRUE(terminal.WaitForTextAt(1, 1, "╔═╗"));
  EXPECT_EQ(terminal.CellCodePoint(1, 2), U'\u2550');
  EXPECT_EQ(Repeat(U'\u2550', 2), "══");
}

TEST(TerminalHarness, FollowsCursorVisibility) {
  ScratchDirectory directory;
  TerminalHarness terminal;
  ASSERT_TRUE(terminal.Start(Shell(directory, "printf '\\033[?25lhidden'; read line; printf '\\033[?25hshown'")));
  ASSERT_TRUE(terminal.WaitForText(1, "hidden"));
  EXPECT_FALSE(terminal.CursorVisible());
  terminal.Type("\r");
  // The script prints no newline: the echo of the typed Enter moves the cursor to row 2.
  ASSERT_TRUE(terminal.WaitForText(2, "shown"));
  EXPECT_TRUE(terminal.CursorVisible());
}

TEST(TerminalHarness, FollowsCursorShape) {
  ScratchDirectory directory;
  TerminalHarness terminal;
  // The emulator must exist and report a shape even before a program is started.
  EXPECT_EQ(terminal.CursorShape(), CursorStyle::Block);
  // The space before `q` belongs to the sequence. Shapes 4 and 2 are the steady underline and the
  // steady block, hence no blinking.
  ASSERT_TRUE(terminal.Start(Shell(directory, "printf '\\033[4 qunder'; read line; printf '\\033[2 qblock'")));
  ASSERT_TRUE(terminal.WaitForText(1, "under"));
  EXPECT_EQ(terminal.CursorShape(), CursorStyle::Underline);
  EXPECT_FALSE(terminal.CursorBlinks());
  terminal.Type("\r");
  ASSERT_TRUE(terminal.WaitForText(2, "block"));
  EXPECT_EQ(terminal.CursorShape(), CursorStyle::Block);
}

TEST(TerminalHarness, GivesTheProgramAControllingTerminalAndTheEnvironment) {
  ScratchDirectory directory;
  TerminalHarness terminal;
  // Opening /dev/tty succeeds only with a controlling terminal. stty prints rows before columns,
  // giving "25 80".
  LaunchOptions options =
      Shell(directory, "stty size </dev/tty; printf '%s|%s|%s|%s\\n' \"$TERM\" \"$LC_ALL\" \"$COMSPEC\" \"$PWD\"");
  options.environment["COMSPEC"] = "/bin/true";
  ASSERT_TRUE(terminal.Start(options));
  ASSERT_EQ(terminal.WaitForExit(), 0);
  EXPECT_EQ(terminal.RowTextTrimmed(1), "25 80");
  EXPECT_EQ(terminal.RowTextTrimmed(2), "xterm-256color|C.UTF-8|/bin/true|" + directory.Path().string());
}

TEST(TerminalHarness, RedirectsStandardInputAndOutput) {
  ScratchDirectory directory;
  directory.WriteFile("in.txt", "typed\n");
  TerminalHarness terminal;
  LaunchOptions options = Shell(directory, "read line; echo \"got $line\"; echo screen >/dev/tty");
  options.stdin_file = (directory / "in.txt").string();
  options.stdout_file = (directory / "out.txt").string();
  ASSERT_TRUE(terminal.Start(options));
  ASSERT_EQ(terminal.WaitForExit(), 0);
  EXPECT_EQ(directory.ReadFile("out.txt"), "got typed\n");
  // With both streams on files, only the write to /dev/tty may reach the screen; a leak of "got
  // typed" would take row 1.
  EXPECT_EQ(terminal.RowTextTrimmed(1), "screen");
}

TEST(TerminalHarness, ReportsExitCodesAndSignals) {
  ScratchDirectory directory;
  {
    TerminalHarness terminal;
    ASSERT_TRUE(terminal.Start(Shell(directory, "exit 3")));
    EXPECT_EQ(terminal.WaitForExit(), 3);
  }
  {
    TerminalHarness terminal;
    // exec puts sleep in the shell's own process, so the signal reaches the very process the
    // harness waits for.
    ASSERT_TRUE(terminal.Start(Shell(directory, "echo ready; exec sleep 60")));
    ASSERT_TRUE(terminal.WaitForText(1, "ready"));
    terminal.SendSignal(SIGTERM);
    EXPECT_EQ(terminal.WaitForExit(), 128 + SIGTERM);
  }
}

TEST(TerminalHarness, SeesModeChangesThatAreNotUndone) {
  ScratchDirectory directory;
  TerminalHarness terminal;
  // The modes belong to the terminal and not to the shell, so they can still be read after it has
  // ended.
  ASSERT_TRUE(terminal.Start(Shell(directory, "stty raw -echo </dev/tty")));
  ASSERT_EQ(terminal.WaitForExit(), 0);
  TerminalModes after = terminal.CurrentModes();
  EXPECT_NE(after, terminal.ModesAtStart());
  EXPECT_EQ(after.local_flags & ECHO, 0u);
  EXPECT_NE(terminal.ModesAtStart().local_flags & ECHO, 0u);
}

TEST(TerminalHarness, ResizeReachesTheProgram) {
  ScratchDirectory directory;
  TerminalHarness terminal;
  // The trap is set before "ready" is printed, because a window-change signal without a trap is
  // ignored. The sleeps are short since the shell runs a trap only after the current command ends.
  ASSERT_TRUE(terminal.Start(
      Shell(directory, "trap 'stty size </dev/tty; exit 0' WINCH; echo ready; while :; do sleep 0.05; done")));
  ASSERT_TRUE(terminal.WaitForText(1, "ready"));
  terminal.Resize(30, 100);
  ASSERT_EQ(terminal.WaitForExit(), 0);
  EXPECT_EQ(terminal.RowTextTrimmed(2), "30 100");
}

TEST(TerminalHarness, KeepsEveryByteReceived) {
  ScratchDirectory directory;
  TerminalHarness terminal;
  // Turning output processing off keeps the terminal from altering the bytes on their way. The
  // bell is received as a byte and counted, not drawn.
  ASSERT_TRUE(terminal.Start(Shell(directory, "stty -opost </dev/tty; printf 'ab\\007'")));
  ASSERT_EQ(terminal.WaitForExit(), 0);
  EXPECT_EQ(terminal.Received(), "ab\a");
  EXPECT_EQ(terminal.BellCount(), 1);
}

TEST(TerminalHarness, SendsSpecialKeysForTheCursorKeyMode) {
  ScratchDirectory directory;
  TerminalHarness terminal;
  // The shell shows the bytes of each key it reads: first in normal cursor-key mode,
  // then after switching the terminal to application mode.
  ASSERT_TRUE(terminal.Start(Shell(
      directory, "stty raw -echo </dev/tty; echo ready; k=$(dd bs=3 count=1 2>/dev/null | od -An -c | tr -s ' ');"
                 "printf '\\033[?1h'; echo \"[$k]\"; k=$(dd bs=3 count=1 2>/dev/null | od -An -c | tr -s ' ');"
                 "echo \"[$k]\"; stty sane </dev/tty")));
  // "ready" comes after the switch to raw mode, so the key is neither echoed nor held back until
  // Enter.
  ASSERT_TRUE(terminal.WaitForText(1, "ready"));
  terminal.PressKey(VTERM_KEY_LEFT);
  // The script switches the key mode before it prints this text, so seeing it means the emulator
  // is already in application mode for the next key.
  ASSERT_GT(terminal.WaitForTextAnywhere("[ 033 [ D]"), 0);
  terminal.PressKey(VTERM_KEY_LEFT);
  ASSERT_GT(terminal.WaitForTextAnywhere("[ 033 O D]"), 0);
  EXPECT_EQ(terminal.WaitForExit(), 0);
}

}  // namespace
}  // namespace velmarik::e2e
