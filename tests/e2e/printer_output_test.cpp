// Where the printed report goes, and the report of a printer that fails.
#include <gtest/gtest.h>

#include <regex>

#include "citation_file.hpp"
#include "program_session.hpp"

namespace velmarik::e2e {
namespace {

StoredCitation OneCitation() {
  StoredCitation c;
  c.lic = "XY77";
  c.last_name = "DOE";
  c.first_name = "JANE";
  c.amount_received = 10;
  c.citation_number = 7;
  return c;
}

// Starts the program with one citation on file and the given printer, and answers P
// at the print question.
void PrintWith(ProgramSession& session, const std::string& printer) {
  session.directory.WriteFile("Velmarik", RecordBytes(OneCitation()));
  LaunchOptions options = session.Options();
  options.environment["VELMARIK_PRINTER"] = printer;
  ASSERT_TRUE(session.Start(options));
  ASSERT_TRUE(session.PassIntroduction());
  ASSERT_TRUE(session.WaitForMenu());
  session.Choose(3);
  ASSERT_TRUE(session.terminal.WaitForTextAt(25, 1, "Enter P to print or R to return to main menu:  "));
  session.terminal.Type("P\r");
}

TEST(PrinterOutput, ACommandGetsTheReportOnItsInput) {
  ProgramSession session;
  PrintWith(session, "|cat > '" + (session.directory / "spooled.txt").string() + "'");
  ASSERT_TRUE(session.WaitForMenu());
  EXPECT_TRUE(session.Quit());
  const std::string printed = session.directory.ReadFile("spooled.txt");
  EXPECT_NE(printed.find("Violator   : DOE,JANE\r\n"), std::string::npos) << printed;
  // The job ends on the report's last form feed.
  EXPECT_TRUE(printed.ends_with("Total amount received:  $ 10 \r\nPAGE  1 \r\n\f")) << printed;
}

TEST(PrinterOutput, TwoReportsAppendToAPrinterFile) {
  ProgramSession session;
  session.directory.WriteFile("printer.out", "EARLIER\n");
  PrintWith(session, (session.directory / "printer.out").string());
  ASSERT_TRUE(session.WaitForMenu());
  session.Choose(3);
  ASSERT_TRUE(session.terminal.WaitForTextAt(25, 1, "Enter P to print or R to return to main menu:  "));
  session.terminal.Type("P\r");
  ASSERT_TRUE(session.WaitForMenu());
  EXPECT_TRUE(session.Quit());
  const std::string printed = session.directory.ReadFile("printer.out");
  EXPECT_EQ(printed.substr(0, 8), "EARLIER\n");
  const auto first = printed.find("Violator   : DOE,JANE\r\n");
  ASSERT_NE(first, std::string::npos);
  EXPECT_NE(printed.find("Violator   : DOE,JANE\r\n", first + 1), std::string::npos) << printed;
}

struct PrinterFailure {
  const char* name;
  const char* printer;
  const char* message;
};

class PrinterOutputFailure : public ::testing::TestWithParam<PrinterFailure> {};

TEST_P(PrinterOutputFailure, StopsWithTheReportAndTheKeyRequest) {
  ProgramSession session;
  std::string printer = GetParam().printer;
  if (printer.front() != '|') printer = (session.directory / printer).string();
  PrintWith(session, printer);
  TerminalHarness& terminal = session.terminal;
  const int row = terminal.WaitForTextAnywhere(std::string(GetParam().message) + " in module VELMARIK at address ");
  ASSERT_GT(row, 0);
  // The report is written over what the row held, from column 1 where the cursor
  // stood; the end of a longer old text may stay behind it.
  EXPECT_TRUE(std::regex_search(terminal.RowTextTrimmed(row),
                                std::regex("^" + std::string(GetParam().message) +
                                           " in module VELMARIK at address [0-9A-F]{4}:[0-9A-F]{4}")))
      << terminal.Dump();
  ASSERT_TRUE(terminal.WaitForTextAt(row + 2, 1, kKeyRequest));
  EXPECT_EQ(session.PressKeyUntilExit(), ErrorExitStatus(GetParam().message));
  EXPECT_TRUE(session.ModesRestored());
  // The database file is untouched by the failed report.
  EXPECT_EQ(session.directory.ReadFile("Velmarik"), RecordBytes(OneCitation()));
}

INSTANTIATE_TEST_SUITE_P(
    Printers, PrinterOutputFailure,
    ::testing::Values(PrinterFailure{"FileInAMissingDirectory", "missing-directory/printer.out", "Device unavailable"},
                      PrinterFailure{"CommandThatFails", "|cat >/dev/null; exit 3", "Device I/O error"}),
    [](const ::testing::TestParamInfo<PrinterFailure>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace velmarik::e2e
