// The program's endings: a run-time error report, the break key, redirected standard
// input and output, and the signals that end it. Every ending gives the terminal back
// in the modes it had.
#include <signal.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <ostream>
#include <regex>
#include <string>
#include <utility>

#include "program_session.hpp"

namespace velmarik::e2e {
namespace {

const std::regex kAccessErrorReport(
    "Path/File access error in module VELMARIK at address [0-9A-F]{4}:[0-9A-F]{4}");

TEST(ProgramEnding, ADirectoryInPlaceOfTheDatabaseFileIsAReportedError) {
  ProgramSession session;
  std::filesystem::create_directory(session.directory / "Velmarik");
  ASSERT_TRUE(session.Start());
  TerminalHarness& terminal = session.terminal;
  const int row = terminal.WaitForTextAnywhere("Path/File access error");
  ASSERT_GT(row, 0);
  EXPECT_TRUE(std::regex_match(terminal.RowTextTrimmed(row), kAccessErrorReport)) << terminal.RowText(row);
  ASSERT_TRUE(terminal.WaitForTextAt(row + 2, 1, kKeyRequest));
  EXPECT_EQ(terminal.RowTextTrimmed(row + 1), "");
  EXPECT_EQ(terminal.RowTextTrimmed(row + 2), kKeyRequest);
  // The introduction never appeared: the file comes first.
  EXPECT_EQ(terminal.Received().find("press enter to continue"), std::string::npos);
  // It waits for the key rather than ending by itself.
  EXPECT_FALSE(terminal.Poll([&] { return !terminal.Running(); }, 300ms));
  EXPECT_EQ(session.PressKeyUntilExit(), ErrorExitStatus("Path/File access error"));
  // The key is not echoed; the cursor stands on the line after the request.
  EXPECT_EQ(terminal.RowTextTrimmed(row + 2), kKeyRequest);
  EXPECT_EQ(terminal.CursorPosition(), std::pair(row + 3, 1));
  EXPECT_TRUE(terminal.CursorVisible());
  EXPECT_TRUE(session.ModesRestored());
}

TEST(ProgramEnding, TheErrorReportGoesToRedirectedOutputWithoutAKeyRequest) {
  ProgramSession session;
  std::filesystem::create_directory(session.directory / "Velmarik");
  LaunchOptions options = session.Options();
  options.stdout_file = (session.directory / "report.txt").string();
  ASSERT_TRUE(session.Start(options));
  ASSERT_EQ(session.terminal.WaitForExit(), ErrorExitStatus("Path/File access error"));
  const std::string report = session.directory.ReadFile("report.txt");
  // Exactly the report: a line end, the report line and a line end, nothing else.
  EXPECT_TRUE(std::regex_match(report, std::regex("\r\nPath/File access error in module VELMARIK at address "
                                                  "[0-9A-F]{4}:[0-9A-F]{4}\r\n")))
      << report;
  EXPECT_EQ(session.terminal.Received().find(kKeyRequest), std::string::npos);
  EXPECT_TRUE(session.ModesRestored());
}

// Ctrl-C at the menu: "*Break*" stands behind the whole typed text, wherever the
// cursor was in it, and keys typed behind the break do not answer the key request.
struct BreakAtTheMenu {
  const char* name;
  const char* typed;               // before the break
  std::pair<int, int> cursor;      // where the cursor stands when the break comes
  const char* typed_ahead;         // behind the break, in the same go; null for none
  const char* shown;               // row 16 behind the prompt
  std::optional<std::pair<int, int>> cursor_at_exit;
};

void PrintTo(const BreakAtTheMenu& c, std::ostream* out) { *out << c.name; }

class ProgramEndingBreak : public ::testing::TestWithParam<BreakAtTheMenu> {};

TEST_P(ProgramEndingBreak, ReportsTheBreakBehindTheTextAndWaitsForAKey) {
  const BreakAtTheMenu& c = GetParam();
  ProgramSession session;
  ASSERT_TRUE(session.StartAtMenu());
  TerminalHarness& terminal = session.terminal;
  if (c.typed_ahead != nullptr) {
    // All in one go: the keys behind the break are waiting when it is read.
    terminal.Type(std::string(c.typed) + "\x03" + c.typed_ahead);
  } else {
    terminal.Type(c.typed);
    ASSERT_TRUE(terminal.WaitForCursor(c.cursor.first, c.cursor.second));
    terminal.Type("\x03");
  }
  ASSERT_TRUE(terminal.WaitForTextAt(17, 1, kKeyRequest));
  EXPECT_EQ(terminal.RowTextTrimmed(16), std::string(kMenuPrompt) + c.shown);
  if (c.typed_ahead != nullptr) {
    EXPECT_FALSE(terminal.Poll([&] { return !terminal.Running(); }, 300ms)) << "a waiting key ended the program";
  }
  EXPECT_EQ(session.PressKeyUntilExit(), kBreakExitStatus);
  if (c.cursor_at_exit) {
    EXPECT_EQ(terminal.CursorPosition(), *c.cursor_at_exit);
  }
  EXPECT_TRUE(session.ModesRestored());
}

INSTANTIATE_TEST_SUITE_P(
    ProgramEnding, ProgramEndingBreak,
    ::testing::Values(
        BreakAtTheMenu{"BreakAtTheMenuStandsBehindTheTypedText", "12", {16, 18}, nullptr, "12*Break*",
                       std::pair(18, 1)},
        BreakAtTheMenu{"KeysTypedAheadOfTheBreakDoNotAnswerTheKeyRequest", "12", {16, 18}, "xyz\r", "12*Break*",
                       std::nullopt},
        // Two Left arrows put the cursor on the "1"; the report still follows the "3".
        BreakAtTheMenu{"BreakWithTheCursorInsideTheTextMovesItToTheEnd", "123\x1b[D\x1b[D", {16, 17}, nullptr,
                       "123*Break*", std::nullopt}),
    [](const ::testing::TestParamInfo<BreakAtTheMenu>& info) { return std::string(info.param.name); });

// Standard input that is a file: its characters are the keys, and the screen is
// still the terminal. Input that ends before an entry is done is an error with no
// key to wait for.
struct RedirectedKeys {
  const char* name;
  const char* keys;
  int exit_status;
  std::function<void(TerminalHarness&)> check;
};

void PrintTo(const RedirectedKeys& keys, std::ostream* out) { *out << keys.name; }

class ProgramEndingRedirected : public ::testing::TestWithParam<RedirectedKeys> {};

TEST_P(ProgramEndingRedirected, EndsWithItsStatusAndTheModesRestored) {
  const RedirectedKeys& keys = GetParam();
  ProgramSession session;
  session.directory.WriteFile("keys.txt", keys.keys);
  LaunchOptions options = session.Options();
  options.stdin_file = (session.directory / "keys.txt").string();
  ASSERT_TRUE(session.Start(options));
  TerminalHarness& terminal = session.terminal;
  ASSERT_EQ(terminal.WaitForExit(), keys.exit_status);
  keys.check(terminal);
  EXPECT_TRUE(session.ModesRestored());
}

INSTANTIATE_TEST_SUITE_P(
    ProgramEnding, ProgramEndingRedirected,
    ::testing::Values(
        RedirectedKeys{"RedirectedInputIsTakenAsKeys", "\n7\n", 0,
                       [](TerminalHarness& terminal) {
                         EXPECT_EQ(terminal.CellCodePoint(1, 1), U'\u2554');
                         EXPECT_EQ(terminal.CursorPosition(), std::pair(11, 1));
                       }},
        // The introduction is answered, then the input ends in the middle of a choice.
        RedirectedKeys{"RedirectedInputThatEndsIsInputPastEndOfFile", "\r\n1", ErrorExitStatus("Input past end of file"),
                       [](TerminalHarness& terminal) {
                         const int row =
                             terminal.WaitForTextAnywhere("Input past end of file in module VELMARIK at address ");
                         EXPECT_GT(row, 0);
                         // With the keyboard redirected there is no key to wait for.
                         EXPECT_EQ(terminal.Received().find(kKeyRequest), std::string::npos);
                       }}),
    [](const ::testing::TestParamInfo<RedirectedKeys>& info) { return std::string(info.param.name); });

class ProgramEndingSignal : public ::testing::TestWithParam<int> {};

TEST_P(ProgramEndingSignal, EndsCleanlyAndRestoresTheTerminal) {
  ProgramSession session;
  ASSERT_TRUE(session.StartAtMenu());
  TerminalHarness& terminal = session.terminal;
  EXPECT_NE(terminal.CurrentModes(), terminal.ModesAtStart()) << "the menu reads keys in raw mode";
  terminal.SendSignal(GetParam());
  // The clean ending runs, then the status tells which signal ended the program.
  EXPECT_EQ(terminal.WaitForExit(), SignalExitStatus(GetParam()));
  EXPECT_TRUE(session.ModesRestored());
  // The terminal's cursor is left where the program's cursor stood.
  EXPECT_EQ(terminal.CursorPosition(), std::pair(16, 16));
  EXPECT_TRUE(terminal.CursorVisible());
  // The screen is left as it was, not cleared or switched away.
  EXPECT_EQ(terminal.RowTextTrimmed(6), "SELECT an option:");
}

INSTANTIATE_TEST_SUITE_P(Signals, ProgramEndingSignal, ::testing::Values(SIGTERM, SIGHUP),
                         [](const ::testing::TestParamInfo<int>& info) {
                           return std::string(info.param == SIGTERM ? "Terminate" : "HangUp");
                         });

}  // namespace
}  // namespace velmarik::e2e
