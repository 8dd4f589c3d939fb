// The printer as the user meets it: a report handed to a spool command as soon as
// it is printed, one job per report, and a printer out of paper.
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <string>

#include "citation_file.hpp"
#include "program_session.hpp"

namespace velmarik::e2e {
namespace {

constexpr const char* kConfirmPrompt = "Enter P to print or R to return to main menu:  ";

// Chooses PRINT at the menu and confirms it.
bool PrintReport(ProgramSession& session) {
  session.Choose(3);
  if (!session.terminal.WaitForTextAt(25, 1, kConfirmPrompt)) return false;
  session.terminal.Type("P\r");
  return true;
}

int Occurrences(const std::string& text, const std::string& part) {
  int count = 0;
  for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
  return count;
}

TEST(Printer, EachReportIsAJobHandedToTheSpoolCommandAtOnce) {
  ProgramSession session;
  session.directory.WriteFile("Velmarik", RecordBytes(StoredCitation{}));
  LaunchOptions options = session.Options();
  const std::string spooled = (session.directory / "spooled.prn").string();
  options.environment["VELMARIK_PRINTER"] = "|cat >> '" + spooled + "'";
  ASSERT_TRUE(session.Start(options));
  ASSERT_TRUE(session.PassIntroduction());
  ASSERT_TRUE(session.WaitForMenu());
  const std::string end_of_report = "PAGE  1 \r\n\f\r\n";

  ASSERT_TRUE(PrintReport(session));
  ASSERT_TRUE(session.WaitForMenu());
  // The program still runs, and the whole first report has reached the command.
  std::string first = session.directory.ReadFile("spooled.prn");
  EXPECT_TRUE(first.ends_with(end_of_report)) << first;
  EXPECT_EQ(Occurrences(first, "Parking Citations"), 1);

  ASSERT_TRUE(PrintReport(session));
  ASSERT_TRUE(session.WaitForMenu());
  std::string both = session.directory.ReadFile("spooled.prn");
  // The second job is the same report again, appended by the command's next run.
  EXPECT_EQ(both, first + first);
  EXPECT_TRUE(session.Quit());
}

TEST(Printer, PrinterOutOfPaperIsReportedAndTheProgramEnds) {
  if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  ProgramSession session;
  session.directory.WriteFile("Velmarik", RecordBytes(StoredCitation{}));
  LaunchOptions options = session.Options();
  options.environment["VELMARIK_PRINTER"] = "/dev/full";
  ASSERT_TRUE(session.Start(options));
  ASSERT_TRUE(session.PassIntroduction());
  ASSERT_TRUE(session.WaitForMenu());
  ASSERT_TRUE(PrintReport(session));
  TerminalHarness& terminal = session.terminal;
  const int row = terminal.WaitForTextAnywhere("Out of paper");
  ASSERT_GT(row, 0);
  // The report is written over the notice on that row; the notice's longer end
  // may stay behind it.
  EXPECT_TRUE(std::regex_search(
      terminal.RowTextTrimmed(row),
      std::regex("^Out of paper in module VELMARIK at address [0-9A-F]{4}:[0-9A-F]{4}")))
      << terminal.RowText(row);
  ASSERT_TRUE(terminal.WaitForTextAt(row + 2, 1, kKeyRequest));
  EXPECT_EQ(session.PressKeyUntilExit(), ErrorExitStatus("Out of paper"));
  EXPECT_TRUE(session.ModesRestored());
}

}  // namespace
}  // namespace velmarik::e2e
