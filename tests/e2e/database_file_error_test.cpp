// Failures of the database file seen from the terminal: the report where the cursor
// stood, the key request, and the file left as it was.
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>

#include "citation_file.hpp"
#include "program_session.hpp"

namespace velmarik::e2e {
namespace {

// Checks the report line and the key request below it, then ends the program.
void ExpectReportAndEnd(ProgramSession& session, const std::string& message) {
  TerminalHarness& terminal = session.terminal;
  // The key request comes last; when the report stands on the bottom rows the
  // terminal scrolls, so the report is found relative to the request, not before it.
  const int request_row = terminal.WaitForTextAnywhere(kKeyRequest);
  ASSERT_GT(request_row, 2) << terminal.Dump();
  // The line between is only a line end: what the row held before stays visible.
  EXPECT_TRUE(std::regex_search(terminal.RowTextTrimmed(request_row - 2),
                                std::regex("^" + message + " in module VELMARIK at address [0-9A-F]{4}:[0-9A-F]{4}")))
      << terminal.Dump();
  EXPECT_EQ(session.PressKeyUntilExit(), ErrorExitStatus(message));
  EXPECT_TRUE(session.ModesRestored());
}

struct NameCase {
  const char* name;
  const char* typed;
  const char* message;
};

class DatabaseFileNameError : public ::testing::TestWithParam<NameCase> {};

TEST_P(DatabaseFileNameError, ChangeToABadNameStopsWithItsError) {
  ProgramSession session;
  ASSERT_TRUE(session.StartAtMenu());
  session.Choose(5);
  ASSERT_GT(session.terminal.WaitForTextAnywhere("Filename:  "), 0);
  session.terminal.Type(std::string(GetParam().typed) + "\r");
  ExpectReportAndEnd(session, GetParam().message);
}

INSTANTIATE_TEST_SUITE_P(
    Names, DatabaseFileNameError,
    ::testing::Values(NameCase{"MissingDirectory", "missing/x.dat", "Path not found"},
                      NameCase{"Wildcard", "a*b", "Bad file name"},
                      NameCase{"QuotedBlanks", "\"   \"", "Bad file name or number"}),
    [](const ::testing::TestParamInfo<NameCase>& info) { return std::string(info.param.name); });

TEST(DatabaseFileError, ADirectoryNamedLikeTheChoiceIsRefused) {
  ProgramSession session;
  std::filesystem::create_directory(session.directory / "SUB");
  ASSERT_TRUE(session.StartAtMenu());
  session.Choose(5);
  ASSERT_GT(session.terminal.WaitForTextAnywhere("Filename:  "), 0);
  // The listing marks the directory.
  EXPECT_GT(session.terminal.WaitForTextAnywhere("SUB         <DIR>"), 0);
  session.terminal.Type("sub\r");
  ExpectReportAndEnd(session, "Path/File access error");
}

struct FullCase {
  const char* name;
  long existing_length;
  long size_limit;
};

class DatabaseFileFull : public ::testing::TestWithParam<FullCase> {};

// A limit on the file size stands in for a full disk: with room for part of a record
// the write is short, with none it is refused (and the system's signal for it must not
// end the program unreported).
TEST_P(DatabaseFileFull, AWriteThatFailsIsReportedAfterTheForm) {
  ProgramSession session;
  const std::string existing(static_cast<std::size_t>(GetParam().existing_length), 'x');
  session.directory.WriteFile("Velmarik", existing);
  LaunchOptions options = session.Options();
  options.file_size_limit = GetParam().size_limit;
  ASSERT_TRUE(session.Start(options));
  ASSERT_TRUE(session.PassIntroduction());
  ASSERT_TRUE(session.WaitForMenu());
  TerminalHarness& terminal = session.terminal;
  session.Choose(1);
  ASSERT_TRUE(terminal.WaitForTextAt(25, 1, "Enter parking data...."));
  // Fifteen empty entries, then the exit answer; the record is written after it.
  for (int entry = 1; entry <= 15; ++entry) terminal.Type("\r");
  ASSERT_TRUE(terminal.WaitForCursor(22, 17));
  terminal.Type("y\r");
  ExpectReportAndEnd(session, "Disk full");
  // The whole records before stay as they were.
  EXPECT_EQ(session.directory.ReadFile("Velmarik").substr(0, existing.size()), existing);
}

INSTANTIATE_TEST_SUITE_P(Limits, DatabaseFileFull,
                         ::testing::Values(FullCase{"ShortWrite", 0, 50}, FullCase{"NoRoomLeft", 118, 118}),
                         [](const ::testing::TestParamInfo<FullCase>& info) { return std::string(info.param.name); });

TEST(DatabaseFileError, BreakInTheFormKeepsTheRecordsAlreadyWritten) {
  ProgramSession session;
  ASSERT_TRUE(session.StartAtMenu());
  TerminalHarness& terminal = session.terminal;
  session.Choose(1);
  ASSERT_TRUE(terminal.WaitForTextAt(25, 1, "Enter parking data...."));
  // One whole citation of empty fields, answered "n" to go on to the next one.
  for (int entry = 1; entry <= 15; ++entry) terminal.Type("\r");
  ASSERT_TRUE(terminal.WaitForCursor(22, 17));
  terminal.Type("n\r");
  ASSERT_TRUE(terminal.WaitUntil([&] { return session.directory.ReadFile("Velmarik").size() == 118; },
                                 TerminalHarness::kDefaultTimeout, "the first record on file"));
  ASSERT_TRUE(terminal.WaitForCursor(8, 8));
  terminal.Type("ab");
  ASSERT_TRUE(terminal.WaitForTextAt(8, 1, "1) LIC/AB"));
  terminal.Type("\x03");
  ASSERT_TRUE(terminal.WaitForTextAt(8, 1, "1) LIC/AB*Break*"));
  ASSERT_TRUE(terminal.WaitForTextAt(9, 1, kKeyRequest));
  EXPECT_EQ(session.PressKeyUntilExit(), kBreakExitStatus);
  EXPECT_TRUE(session.ModesRestored());
  StoredCitation empty;
  EXPECT_EQ(session.directory.ReadFile("Velmarik"), RecordBytes(empty));
}

}  // namespace
}  // namespace velmarik::e2e
