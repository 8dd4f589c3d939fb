// The printer as the user meets it: a report handed to a spool command as soon as
// it is printed, one job per report that ends on its last form feed, the letters of
// the code page in the locale's UTF-8, the default printer (a parallel printer first,
// else the print spooler, else none), the spooler's own message after a failed job, a
// character set setting the program does not know, and a printer out of paper.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <regex>
#include <string>
#include <utility>
#include <vector>

#include "citation_file.hpp"
#include "program_session.hpp"
#include "scratch_directory.hpp"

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
  // The job ends on the report's last form feed: a spooler would start a blank page
  // for the line end after it.
  const std::string end_of_report = "PAGE  1 \r\n\f";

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

// A citation of Mr. Muller with the U with diaeresis, stored as code page 437 byte 0x9A.
StoredCitation Mueller() {
  StoredCitation c;
  c.lic = "MU1";
  c.last_name = "M\x9ALLER";
  c.first_name = "J\x9ARGEN";
  c.amount_received = 25;
  c.citation_number = 1;
  return c;
}

// Starts the program with `environment` added, prints one report and quits; false
// when a step does not come.
bool PrintAndQuit(ProgramSession& session, const std::map<std::string, std::string>& environment) {
  LaunchOptions options = session.Options();
  for (const auto& [name, value] : environment) options.environment[name] = value;
  if (!session.Start(options) || !session.PassIntroduction() || !session.WaitForMenu()) return false;
  if (!PrintReport(session) || !session.WaitForMenu()) return false;
  return session.Quit();
}

struct CharsetCase {
  const char* name;
  bool command;         // a "|cat >FILE" printer, else the file itself
  const char* locale;   // LANG and LC_ALL
  const char* charset;  // VELMARIK_PRINTER_CHARSET, or nullptr
  const char* name_line;
};

void PrintTo(const CharsetCase& c, std::ostream* out) { *out << c.name; }

class PrinterCharacterSet : public ::testing::TestWithParam<CharsetCase> {};

TEST_P(PrinterCharacterSet, NameArrivesInTheSetOfThePrinter) {
  const CharsetCase& c = GetParam();
  ProgramSession session;
  session.directory.WriteFile("Velmarik", RecordBytes(Mueller()));
  const std::string file = (session.directory / "received").string();
  std::map<std::string, std::string> environment = {
      {"VELMARIK_PRINTER", c.command ? "|cat > '" + file + "'" : file},
      {"LANG", c.locale},
      {"LC_ALL", c.locale},
  };
  if (c.charset != nullptr) environment["VELMARIK_PRINTER_CHARSET"] = c.charset;
  ASSERT_TRUE(PrintAndQuit(session, environment));
  const std::string received = session.directory.ReadFile("received");
  EXPECT_NE(received.find(std::string("Violator   : ") + c.name_line + "\r\n"), std::string::npos) << received;
  // The report's control bytes are the same in every set.
  EXPECT_NE(received.find("Total amount received:  $ 25 \r\nPAGE  1 \r\n\f"), std::string::npos) << received;
}

INSTANTIATE_TEST_SUITE_P(
    Printer, PrinterCharacterSet,
    ::testing::Values(
        CharsetCase{"CommandInAUtf8Locale", true, "C.UTF-8", nullptr, "M\xC3\x9CLLER,J\xC3\x9CRGEN"},
        CharsetCase{"CommandSetToCodePage437", true, "C.UTF-8", "CP437", "M\x9ALLER,J\x9ARGEN"},
        CharsetCase{"CommandSetToCodePage437InSmallLetters", true, "C.UTF-8", "cp437", "M\x9ALLER,J\x9ARGEN"},
        CharsetCase{"CommandInALocaleOfSingleBytes", true, "C", nullptr, "M\x9ALLER,J\x9ARGEN"},
        CharsetCase{"FileInAUtf8Locale", false, "C.UTF-8", nullptr, "M\x9ALLER,J\x9ARGEN"},
        CharsetCase{"FileSetToUtf8", false, "C", "utf-8", "M\xC3\x9CLLER,J\xC3\x9CRGEN"}),
    [](const ::testing::TestParamInfo<CharsetCase>& info) { return std::string(info.param.name); });

TEST(Printer, PathPrinterStillGetsTheLineEndAfterTheLastFormFeed) {
  ProgramSession session;
  session.directory.WriteFile("Velmarik", RecordBytes(Mueller()));
  ASSERT_TRUE(PrintAndQuit(session, {}));
  EXPECT_TRUE(session.directory.ReadFile("printer.out").ends_with("PAGE  1 \r\n\f\r\n"));
}

TEST(Printer, UnknownCharacterSetStopsBeforeTheScreenIsTouched) {
  ProgramSession session;
  LaunchOptions options = session.Options();
  options.environment["VELMARIK_PRINTER_CHARSET"] = "latin1";
  ASSERT_TRUE(session.Start(options));
  EXPECT_EQ(session.terminal.WaitForExit(), 2);
  // One line on standard error (the terminal turns its line feed into CR LF), and
  // nothing else: no screen, no database file.
  EXPECT_EQ(session.terminal.Received(),
            "velmarik: VELMARIK_PRINTER_CHARSET must be CP437 or UTF-8, not \"latin1\"\r\n");
  EXPECT_TRUE(session.ModesRestored());
  EXPECT_FALSE(std::filesystem::exists(session.directory / "Velmarik"));
}

bool HasParallelPrinter() {
  struct stat status {};
  return stat("/dev/lp0", &status) == 0 && S_ISCHR(status.st_mode);
}

// A folder for PATH that holds only an "lp" that writes what it gets to `received`
// and its arguments, one a line, to `arguments`; or nothing at all.
std::string SpoolerFolder(const ScratchDirectory& directory, bool with_lp) {
  std::filesystem::create_directory(directory / "bin");
  if (with_lp) {
    directory.WriteFile("bin/lp",
                        "#!/bin/sh\nfor argument do printf '%s\\n' \"$argument\"; done > '" + (directory / "arguments").string() +
                            "'\n/bin/cat > '" + (directory / "received").string() + "'\n",
                        std::filesystem::perms::owner_all);
  }
  return (directory / "bin").string();
}

// Launch options that give the program a /dev of its own, in a mount namespace of its
// own: only tty, null and lp0, where lp0 is the device of /dev/full, so that a report
// sent to it stops with "Out of paper".
LaunchOptions WithParallelPrinterOfItsOwn(LaunchOptions options) {
  const std::string make_devices =
      "/bin/mount -t tmpfs -o mode=755 none /dev && /bin/mknod -m 666 /dev/tty c 5 0 && "
      "/bin/mknod -m 666 /dev/null c 1 3 && "
      "/bin/mknod -m 666 /dev/lp0 c 1 7 && exec \"$@\"";
  std::vector<std::string> arguments = {"--mount", "--propagation", "private", "/bin/sh", "-c", make_devices,
                                        "sh", options.program};
  arguments.insert(arguments.end(), options.arguments.begin(), options.arguments.end());
  options.program = "/usr/bin/unshare";
  options.arguments = std::move(arguments);
  return options;
}

bool CanMakeADevOfItsOwn() {
  return geteuid() == 0 && access("/usr/bin/unshare", X_OK) == 0 &&
         std::system("/usr/bin/unshare --mount --propagation private true 2>/dev/null") == 0;
}

TEST(Printer, WithNoPrinterSetTheParallelPrinterComesBeforeTheSpooler) {
  if (!CanMakeADevOfItsOwn()) GTEST_SKIP() << "needs root and unshare (util-linux) for a /dev/lp0 of its own";
  ProgramSession session;
  session.directory.WriteFile("Velmarik", RecordBytes(Mueller()));
  LaunchOptions options = session.Options();
  options.environment["VELMARIK_PRINTER"] = "";
  options.environment["PATH"] = SpoolerFolder(session.directory, true);
  ASSERT_TRUE(session.Start(WithParallelPrinterOfItsOwn(options)));
  ASSERT_TRUE(session.PassIntroduction());
  ASSERT_TRUE(session.WaitForMenu());
  ASSERT_TRUE(PrintReport(session));
  ASSERT_GT(session.terminal.WaitForTextAnywhere("Out of paper in module VELMARIK at address "), 0);
  ASSERT_GT(session.terminal.WaitForTextAnywhere(kKeyRequest), 0);
  EXPECT_EQ(session.PressKeyUntilExit(), ErrorExitStatus("Out of paper"));
  EXPECT_TRUE(session.ModesRestored());
  EXPECT_FALSE(std::filesystem::exists(session.directory / "received")) << "the spooler got the report";
}

TEST(Printer, WithNoPrinterSetTheSpoolersDefaultDestinationGetsTheReport) {
  if (HasParallelPrinter()) GTEST_SKIP() << "this machine has /dev/lp0, which comes first";
  ProgramSession session;
  session.directory.WriteFile("Velmarik", RecordBytes(Mueller()));
  // An empty VELMARIK_PRINTER counts as unset.
  ASSERT_TRUE(PrintAndQuit(session, {{"VELMARIK_PRINTER", ""}, {"PATH", SpoolerFolder(session.directory, true)}}));
  const std::string received = session.directory.ReadFile("received");
  EXPECT_NE(received.find("Violator   : M\xC3\x9CLLER,J\xC3\x9CRGEN\r\n"), std::string::npos) << received;
  EXPECT_TRUE(received.ends_with("PAGE  1 \r\n\f")) << received;
}

// The default destination's job options keep the page off the paper's edge on a queue
// nobody set up, and name the job after the database; a VELMARIK_PRINTER that the
// user set is run exactly as given.
TEST(Printer, TheDefaultDestinationGetsJobOptionsAndAUsersCommandNone) {
  if (HasParallelPrinter()) GTEST_SKIP() << "this machine has /dev/lp0, which comes first";
  struct Case {
    const char* printer;
    std::string arguments;
  } cases[] = {
      {"",
       "-t\nVELMARIK Harbour \xC3\x9C\n-o\ncpi=12\n-o\nlpi=6\n-o\npage-left=36\n-o\npage-right=36\n"
       "-o\npage-top=36\n-o\npage-bottom=36\n"},
      {"|lp", ""},
      {"|lp -d office -t \"$1\"", "-d\noffice\n-t\nVELMARIK Harbour \xC3\x9C\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.printer);
    ProgramSession session;
    session.directory.WriteFile("Harbour \xC3\x9C", RecordBytes(Mueller()));
    ASSERT_TRUE(PrintAndQuit(session, {{"VELMARIK_PRINTER", c.printer},
                                       {"VELMARIK_DATABASE", "Harbour \xC3\x9C"},
                                       {"PATH", SpoolerFolder(session.directory, true)}}));
    EXPECT_EQ(session.directory.ReadFile("arguments"), c.arguments);
    EXPECT_TRUE(session.directory.ReadFile("received").ends_with("PAGE  1 \r\n\f"));
  }
}

TEST(Printer, WithNoPrinterSetAndNoSpoolerThereIsNoPrinter) {
  if (HasParallelPrinter()) GTEST_SKIP() << "this machine has /dev/lp0, which comes first";
  ProgramSession session;
  session.directory.WriteFile("Velmarik", RecordBytes(Mueller()));
  LaunchOptions options = session.Options();
  options.environment["VELMARIK_PRINTER"] = "";
  options.environment["PATH"] = SpoolerFolder(session.directory, false);
  ASSERT_TRUE(session.Start(options));
  ASSERT_TRUE(session.PassIntroduction());
  ASSERT_TRUE(session.WaitForMenu());
  ASSERT_TRUE(PrintReport(session));
  ASSERT_GT(session.terminal.WaitForTextAnywhere("Device unavailable in module VELMARIK at address "), 0);
  ASSERT_GT(session.terminal.WaitForTextAnywhere(kKeyRequest), 0);
  EXPECT_EQ(session.PressKeyUntilExit(), ErrorExitStatus("Device unavailable"));
  EXPECT_TRUE(session.ModesRestored());
}

TEST(Printer, FailedJobShowsTheSpoolersMessageAfterTheReport) {
  ProgramSession session;
  session.directory.WriteFile("Velmarik", RecordBytes(Mueller()));
  // An lp whose queue does not exist: it takes the job, complains and fails.
  std::filesystem::create_directory(session.directory / "bin");
  session.directory.WriteFile("bin/lp",
                              "#!/bin/sh\ncat > /dev/null\necho 'lp: The printer or class does not exist.' >&2\n"
                              "echo 'lp: see lpstat -p' >&2\nexit 1\n",
                              std::filesystem::perms::owner_all);
  LaunchOptions options = session.Options();
  options.environment["VELMARIK_PRINTER"] = "|lp -d PDF";
  options.environment["PATH"] = (session.directory / "bin").string() + ":/usr/bin:/bin";
  ASSERT_TRUE(session.Start(options));
  ASSERT_TRUE(session.PassIntroduction());
  ASSERT_TRUE(session.WaitForMenu());
  ASSERT_TRUE(PrintReport(session));
  TerminalHarness& terminal = session.terminal;
  ASSERT_GT(terminal.WaitForTextAnywhere("Device I/O error in module VELMARIK at address "), 0);
  ASSERT_GT(terminal.WaitForTextAnywhere(kKeyRequest), 0);
  const std::string note =
      "velmarik: printer command \"lp -d PDF\": lp: The printer or class does not exist.; lp: see lpstat -p";
  // Nothing of it before the key: the report and the key request come first.
  EXPECT_EQ(terminal.Received().find("velmarik: printer command"), std::string::npos);
  EXPECT_EQ(session.PressKeyUntilExit(), ErrorExitStatus("Device I/O error"));
  EXPECT_TRUE(session.ModesRestored());
  // Then the line, after the terminal was given back.
  const std::string& received = terminal.Received();
  const auto key_request = received.rfind(kKeyRequest);
  const auto at = received.find(note + "\r\n");
  ASSERT_NE(at, std::string::npos) << received.substr(received.size() > 400 ? received.size() - 400 : 0);
  EXPECT_GT(at, key_request);
  EXPECT_EQ(received.find("velmarik: printer command", at + 1), std::string::npos) << "one line only";
  // On the screen it follows the key request, wrapped at the terminal's width.
  EXPECT_GT(terminal.WaitForTextAnywhere(note.substr(0, 80)), 0);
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
