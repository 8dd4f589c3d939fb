// Other terminals and locales: without UTF-8 the frame falls back to the terminal's
// line-drawing set, without that to ASCII; a terminal whose entries carry delays gets
// them as delays, not as text.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "citation_file.hpp"
#include "program_session.hpp"

namespace velmarik::e2e {
namespace {

// These tests run the program under other locales and terminal descriptions, then check both the
// emulated screen and the raw bytes received. RunToFarewell takes a session from start to exit,
// and ExpectFrame then examines the frame left on the screen. The function below serves the raw
// side: in UTF-8 each character beyond ASCII is made of bytes from 0x80 up, so a single such byte
// gives it away.
bool AllBytesAscii(const std::string& bytes) {
  // The unsigned type matters: where plain char is signed, bytes from 0x80 up would be negative
  // and never pass the comparison.
  for (unsigned char c : bytes) {
    if (c >= 0x80) return false;
  }
  return true;
}

// Runs the program to its farewell with the given terminal settings.
void RunToFarewell(ProgramSession& session, const std::map<std::string, std::string>& environment) {
  LaunchOptions options = session.Options();
  // Copies entry by entry, so a name already present is replaced and the session's other settings
  // stay.
  for (const auto& [name, value] : environment) options.environment[name] = value;
  // A failed ASSERT leaves only this helper; the calling test still goes on to its own checks.
  ASSERT_TRUE(session.Start(options));
  ASSERT_TRUE(session.PassIntroduction());
  ASSERT_TRUE(session.WaitForMenu());
  EXPECT_TRUE(session.Quit());
}

// The frame is 75 columns by 9 rows: a corner, 73 horizontals and a corner at top and bottom, with
// sides in rows 2 to 8. The characters are parameters because they depend on the locale and
// terminal type.
void ExpectFrame(const TerminalHarness& terminal, char32_t top_left, char32_t horizontal, char32_t top_right,
                 char32_t vertical, char32_t bottom_left, char32_t bottom_right) {
  EXPECT_EQ(terminal.RowTextTrimmed(1), Utf8(top_left) + Repeat(horizontal, 73) + Utf8(top_right));
  for (int row = 2; row <= 8; ++row) {
    EXPECT_EQ(terminal.CellCodePoint(row, 1), vertical) << "row " << row;
    EXPECT_EQ(terminal.CellCodePoint(row, 75), vertical) << "row " << row;
  }
  EXPECT_EQ(terminal.RowTextTrimmed(9), Utf8(bottom_left) + Repeat(horizontal, 73) + Utf8(bottom_right));
  EXPECT_EQ(terminal.CursorPosition(), std::pair(11, 1));
}

TEST(TerminalType, WithoutUtf8TheFrameUsesTheLineDrawingSet) {
  ProgramSession session;
  // LC_ALL outranks LANG and is UTF-8 in the base environment, so replacing LANG alone would
  // change nothing.
  RunToFarewell(session, {{"LANG", "C"}, {"LC_ALL", "C"}});
  // The terminal's line-drawing set has single lines only.
  ExpectFrame(session.terminal, U'\u250C', U'\u2500', U'\u2510', U'\u2502', U'\u2514', U'\u2518');
  // Line drawing is sent as ASCII letters after a switch of character set, so the screen shows
  // lines although no byte is above 0x7F.
  EXPECT_TRUE(AllBytesAscii(session.terminal.Received()));
  EXPECT_TRUE(session.ModesRestored());
}

TEST(TerminalType, WithoutUtf8OrLineDrawingTheFrameIsAscii) {
  if (std::system("command -v tic >/dev/null 2>&1") != 0) GTEST_SKIP() << "tic is not installed";
  ProgramSession session;
  // A terminal description like xterm's but without the line-drawing set.
  session.directory.WriteFile("plain.ti", "velmarik-plain|xterm without line drawing,\n"
                                          "\tacsc@, smacs@, rmacs@, use=xterm-256color,\n");
  // The compiled entry goes into the scratch directory, and TERMINFO points the program there, so
  // the user's own terminal descriptions stay untouched.
  const std::string terminfo = (session.directory / "terminfo").string();
  // In the source, a trailing `@` cancels a capability. The cancellations stand before `use=`
  // because earlier entries win over the inherited ones.
  ASSERT_EQ(std::system(("tic -x -o '" + terminfo + "' '" + (session.directory / "plain.ti").string() + "'").c_str()),
            0);
  RunToFarewell(session, {{"LANG", "C"}, {"LC_ALL", "C"}, {"TERM", "velmarik-plain"}, {"TERMINFO", terminfo}});
  const TerminalHarness& terminal = session.terminal;
  // The characters are sampled from the screen instead of fixed, so any printable ASCII choice
  // passes as long as ExpectFrame finds it used consistently.
  const char32_t corner = terminal.CellCodePoint(1, 1);
  const char32_t horizontal = terminal.CellCodePoint(1, 2);
  const char32_t vertical = terminal.CellCodePoint(2, 1);
  for (char32_t c : {corner, horizontal, vertical}) {
    EXPECT_TRUE(c > U' ' && c < 0x7F) << static_cast<unsigned>(c);
  }
  ExpectFrame(terminal, corner, horizontal, terminal.CellCodePoint(1, 75), vertical, terminal.CellCodePoint(9, 1),
              terminal.CellCodePoint(9, 75));
  EXPECT_TRUE(AllBytesAscii(terminal.Received()));
}

TEST(TerminalType, StoredControlBytesStayHarmlessWithoutUtf8) {
  ProgramSession session;
  StoredCitation damaged;
  // Run as commands, these bytes would clear the screen and turn the text red.
  damaged.last_name = "\x1b[2J\x1b[31mEVIL";
  damaged.citation_number = 5;
  // The record has to be on disk before the program starts, so that it is there to be listed.
  session.directory.WriteFile("Velmarik", RecordBytes(damaged));
  LaunchOptions options = session.Options();
  options.environment["LANG"] = "C";
  options.environment["LC_ALL"] = "C";
  ASSERT_TRUE(session.Start(options));
  ASSERT_TRUE(session.PassIntroduction());
  ASSERT_TRUE(session.WaitForMenu());
  TerminalHarness& terminal = session.terminal;
  session.Choose(2);
  ASSERT_TRUE(terminal.WaitForTextAt(16, 1, "Amount received: $"));
  EXPECT_EQ(terminal.TextAt(11, 1, 13), "Violator   : ");
  // ESC itself shows as some printable character, and the rest follows it.
  EXPECT_NE(terminal.CellCodePoint(11, 14), U' ');
  // The label takes columns 1 to 13, so the name starts at 14: the first ESC there, "[2J" in 15 to
  // 17, the second ESC in 18 and "[31mEVIL" in 19 to 26.
  EXPECT_EQ(terminal.TextAt(11, 15, 3), "[2J");
  EXPECT_EQ(terminal.TextAt(11, 19, 8), "[31mEVIL");
  // The title would be gone if the clear command had reached the terminal as a command.
  EXPECT_EQ(terminal.RowTextTrimmed(1), "                      P A R K I N G  C I T A T I O N S  version 1.0");
  // "EVIL" is part of the search so that a red sequence of the program's own would not count as a
  // match.
  EXPECT_EQ(terminal.Received().find("\x1b[31mEVIL"), std::string::npos);
  terminal.Type("\r");
  ASSERT_TRUE(terminal.WaitForTextAt(18, 1, "** End of file reached **"));
  terminal.Type("\r");
  ASSERT_TRUE(session.WaitForMenu());
  EXPECT_TRUE(session.Quit());
}

TEST(TerminalType, DelaysInTheTerminalDescriptionNeverShowAsText) {
  ProgramSession session;
  LaunchOptions options = session.Options();
  // The vt100 description asks for pauses after some commands, written "$<5>".
  options.environment["TERM"] = "vt100";
  ASSERT_TRUE(session.Start(options));
  ASSERT_TRUE(session.PassIntroduction());
  ASSERT_TRUE(session.WaitForMenu());
  TerminalHarness& terminal = session.terminal;
  EXPECT_EQ(terminal.RowTextTrimmed(1), "                      P A R K I N G  C I T A T I O N S  version 1.0");
  EXPECT_EQ(terminal.RowTextTrimmed(6), "SELECT an option:");
  EXPECT_TRUE(session.Quit());
  // Searches all output up to the exit, so a delay marker is found even if later text had drawn
  // over it on the screen.
  EXPECT_EQ(terminal.Received().find("$<"), std::string::npos);
  // Only TERM was changed here; the locale is still UTF-8, so the double-line corner is expected
  // even on a vt100.
  EXPECT_EQ(terminal.CellCodePoint(1, 1), U'\u2554');
}

}  // namespace
}  // namespace velmarik::e2e
