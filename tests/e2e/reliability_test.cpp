// Faults from outside the program, each made for real: a full disk in the middle of a
// record, a database the user may not write, a directory in place of the database,
// printers that cannot be opened, are full or go away, a report cut short while a
// spool command runs (which ends every process the command started), a command
// interpreter that is missing, and typed input that ends too early. Every one ends in
// the numbered report, the key request when keyboard and screen are the terminal, the
// error's number as the exit status, the terminal modes given back, and a database
// file that holds its whole records as before plus exactly what the report implies
// was written. Last, a database larger than any 32-bit position still takes its next
// citation at the end.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "program_session.hpp"
#include "reliability_support.hpp"

namespace velmarik::e2e {
namespace {

namespace fs = std::filesystem;

// What a case sets up before the start, and what it expects of the file afterwards.
struct FaultSetup {
  ProgramSession& session;
  LaunchOptions options;
  // The database file's bytes after the fault; nullopt when `check_files` decides.
  std::optional<std::string> database_after;
  std::function<void(const ProgramSession&)> check_files;
};

struct FaultCase {
  const char* name;
  const char* message;
  // Whether keyboard and screen are the terminal, so that the report asks for a key.
  bool key_request;
  std::function<void(FaultSetup&)> prepare;
  // The steps that lead to the fault; false when the program went another way.
  std::function<bool(ProgramSession&)> drive;
  // Whether a later ADD, with the fault gone, is tried on the file left behind.
  bool add_afterwards = false;
};

bool ToMenu(ProgramSession& session) { return session.PassIntroduction() && session.WaitForMenu(); }

bool AddCitations(ProgramSession& session, int first_serial, int count) {
  session.Choose(1);
  for (int i = 0; i < count; ++i) {
    if (!TypeFormEntries(session.terminal, KeyboardEntries(DistinctCitation(first_serial + i), i + 1 == count ? "y" : "n"))) {
      return false;
    }
  }
  return true;
}

bool PrintReport(ProgramSession& session) {
  session.Choose(3);
  if (!session.terminal.WaitForTextAt(25, 1, "Enter P to print or R to return to main menu:  ")) return false;
  session.terminal.Type("P\r");
  return true;
}

// Views every citation of the file and returns to the menu.
bool ViewAll(ProgramSession& session, int first_serial, int count) {
  TerminalHarness& terminal = session.terminal;
  session.Choose(2);
  for (int i = 0; i < count; ++i) {
    // Each citation stands below the one before until the area scrolls; it is shown
    // when its amount line has followed its number line.
    const std::string number_line = "Citation number:    " + std::to_string(first_serial + i);
    if (!terminal.WaitUntil(
            [&] {
              for (int row = 5; row + 7 <= 23; ++row) {
                if (terminal.RowTextTrimmed(row) == number_line &&
                    terminal.RowText(row + 7).starts_with("Amount received: $") &&
                    terminal.CursorPosition() == std::pair(row + 8, 1)) {
                  return true;
                }
              }
              return false;
            },
            TerminalHarness::kDefaultTimeout, "\"" + number_line + "\" in the viewer")) {
      return false;
    }
    terminal.Type("\r");
  }
  if (!terminal.WaitForTextAnywhere("** End of file reached **")) return false;
  terminal.Type("\r");
  return session.WaitForMenu();
}

// A file size limit that lets the database grow by `room` bytes from `records`
// whole records, then `typed` citations added through the form.
FaultCase DiskFull(const char* name, int records, int typed, int room) {
  return FaultCase{
      name, "Disk full", true,
      [=](FaultSetup& setup) {
        const std::string before = RecordsOf(1, records);
        setup.session.directory.WriteFile("Velmarik", before);
        setup.options = WithFileSizeLimit(setup.options, static_cast<std::int64_t>(before.size()) + room);
        // Whole records of the typed citations fit; of the one being written, the
        // bytes up to the limit stay as a partial tail, which the next ADD overwrites.
        setup.database_after = (before + RecordsOf(1 + records, typed)).substr(0, before.size() + room);
      },
      [=](ProgramSession& session) { return ToMenu(session) && AddCitations(session, 1 + records, typed); },
      true};
}

// Input typed from a file that ends where `keys` ends.
FaultCase InputEnds(const char* name, std::string keys, int records_completed) {
  return FaultCase{name, "Input past end of file", false,
                   [=](FaultSetup& setup) {
                     setup.session.directory.WriteFile("keys.txt", keys);
                     setup.options.stdin_file = (setup.session.directory / "keys.txt").string();
                     setup.database_after = RecordsOf(1, records_completed);
                   },
                   [](ProgramSession&) { return true; }};
}

// Keys that add `complete` citations and then stop after `partial` more bytes.
std::string KeysEndingInForm(int complete, const std::string& partial) {
  std::string keys = "\n1\n";
  for (int i = 0; i < complete; ++i) keys += FormLines(DistinctCitation(1 + i), "n");
  return keys + partial;
}

// A database of a few citations, the same before and after a printer or interpreter
// fault.
void UnchangedDatabase(FaultSetup& setup, int records) {
  setup.session.directory.WriteFile("Velmarik", RecordsOf(1, records));
  setup.database_after = RecordsOf(1, records);
}

std::vector<FaultCase> FaultCases() {
  std::vector<FaultCase> cases = {
      DiskFull("DiskFullInsideTheFirstNewRecord", 3, 1, 50),
      DiskFull("DiskFullAtARecordBoundary", 3, 1, 0),
      DiskFull("DiskFullInsideTheSecondCitationOfTheSession", 2, 2, kRecordLength + 60),
      FaultCase{"ReadOnlyDatabase", "Path/File access error", true,
                [](FaultSetup& setup) {
                  ScratchDirectory& directory = setup.session.directory;
                  directory.WriteFile("Velmarik", RecordsOf(1, 2), fs::perms::owner_read | fs::perms::group_read |
                                                                       fs::perms::others_read);
                  // The other user must reach the file, but may change nothing.
                  fs::permissions(directory.Path(), fs::perms::owner_all | fs::perms::group_read |
                                                        fs::perms::group_exec | fs::perms::others_read |
                                                        fs::perms::others_exec);
                  setup.options = AsUnprivilegedUser(setup.options);
                  setup.database_after = RecordsOf(1, 2);
                },
                // Viewing needs no write permission; the whole form is filled in and
                // only its write is refused.
                [](ProgramSession& session) {
                  return ToMenu(session) && ViewAll(session, 1, 2) && AddCitations(session, 3, 1);
                }},
      FaultCase{"NoDatabaseInADirectoryThatCannotBeWritten", "Path/File access error", true,
                [](FaultSetup& setup) {
                  ScratchDirectory& directory = setup.session.directory;
                  fs::permissions(directory.Path(), fs::perms::owner_all | fs::perms::group_read |
                                                        fs::perms::group_exec | fs::perms::others_read |
                                                        fs::perms::others_exec);
                  setup.options = AsUnprivilegedUser(setup.options);
                  setup.check_files = [](const ProgramSession& session) {
                    EXPECT_FALSE(fs::exists(session.directory / "Velmarik"));
                  };
                },
                // The default file cannot be created at the start.
                [](ProgramSession&) { return true; }},
      FaultCase{"DatabaseNameIsAPipe", "Path/File access error", true,
                [](FaultSetup& setup) {
                  // Opening it must neither block nor read from it.
                  ASSERT_EQ(mkfifo((setup.session.directory / "Velmarik").c_str(), 0600), 0);
                  setup.check_files = [](const ProgramSession& session) {
                    EXPECT_TRUE(fs::is_fifo(session.directory / "Velmarik"));
                  };
                },
                [](ProgramSession&) { return true; }},
      FaultCase{"DatabaseNameIsADirectory", "Path/File access error", true,
                [](FaultSetup& setup) {
                  fs::create_directory(setup.session.directory / "Velmarik");
                  setup.session.directory.WriteFile("Velmarik/inside", "kept");
                  setup.check_files = [](const ProgramSession& session) {
                    EXPECT_TRUE(fs::is_directory(session.directory / "Velmarik"));
                    EXPECT_EQ(session.directory.ReadFile("Velmarik/inside"), "kept");
                  };
                },
                // The default file is opened before the introduction.
                [](ProgramSession&) { return true; }},
      FaultCase{"PrinterPathCannotBeOpened", "Device unavailable", true,
                [](FaultSetup& setup) {
                  UnchangedDatabase(setup, 2);
                  setup.options.environment["VELMARIK_PRINTER"] = "/nonexistent/dir/x";
                },
                [](ProgramSession& session) { return ToMenu(session) && PrintReport(session); }},
      FaultCase{"PrinterIsAFullDevice", "Out of paper", true,
                [](FaultSetup& setup) {
                  UnchangedDatabase(setup, 2);
                  setup.options.environment["VELMARIK_PRINTER"] = "/dev/full";
                },
                [](ProgramSession& session) { return ToMenu(session) && PrintReport(session); }},
      FaultCase{"SpoolCommandEndsBeforeTheReport", "Device unavailable", true,
                [](FaultSetup& setup) {
                  // Far more report than a pipe holds, so the program is still writing
                  // when the command has gone.
                  UnchangedDatabase(setup, 2000);
                  setup.options.environment["VELMARIK_PRINTER"] = "|head -c 10 >/dev/null";
                },
                [](ProgramSession& session) { return ToMenu(session) && PrintReport(session); }},
      FaultCase{"ReportCutShortWhileASpoolCommandWithABackgroundChildRuns", "Overflow", true,
                [](FaultSetup& setup) {
                  // The last amount is no number, so the report stops there with its
                  // job open; the command and the process it started end with it. The
                  // citations before it are more than a pipe holds, so the command has
                  // noted its background child and reads before the report can stop.
                  StoredCitation bad = DistinctCitation(2001);
                  bad.amount_received = std::numeric_limits<float>::quiet_NaN();
                  const std::string records = RecordsOf(1, 2000) + RecordBytes(bad);
                  setup.session.directory.WriteFile("Velmarik", records);
                  setup.database_after = records;
                  const std::string pid_file = (setup.session.directory / "background.pid").string();
                  setup.options.environment["VELMARIK_PRINTER"] =
                      "|sleep 300 & echo $! > '" + pid_file + "'; cat > /dev/null";
                  setup.check_files = [](const ProgramSession& session) {
                    const pid_t background =
                        static_cast<pid_t>(std::atoi(session.directory.ReadFile("background.pid").c_str()));
                    ASSERT_GT(background, 0);
                    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
                    while (!ProcessEnded(background) && std::chrono::steady_clock::now() < deadline) {
                      std::this_thread::sleep_for(std::chrono::milliseconds(5));
                    }
                    EXPECT_TRUE(ProcessEnded(background)) << "the command's background child " << background
                                                          << " still runs after the program's end";
                  };
                },
                [](ProgramSession& session) { return ToMenu(session) && PrintReport(session); }},
      FaultCase{"CommandInterpreterIsMissing", "Illegal function call", true,
                [](FaultSetup& setup) {
                  UnchangedDatabase(setup, 1);
                  setup.options.environment["COMSPEC"] = (setup.session.directory / "no-such-interpreter").string();
                },
                [](ProgramSession& session) {
                  if (!ToMenu(session)) return false;
                  session.Choose(6);
                  return true;
                }},
      InputEnds("InputIsEmpty", "", 0),
      InputEnds("InputEndsInTheFirstForm", KeysEndingInForm(0, "R1\nCA\n24\n19\nFORD\n"), 0),
      InputEnds("InputEndsInsideAnEntry", KeysEndingInForm(0, "R1\nCA\n24\n19\nFO"), 0),
      InputEnds("InputEndsInTheThirdForm", KeysEndingInForm(2, "R3\nCA\n"), 2),
      // An exit answer without its line end was never entered: its citation is not
      // written.
      InputEnds("InputEndsInTheExitAnswer",
                KeysEndingInForm(1, FormLines(DistinctCitation(2), "y").substr(
                                        0, FormLines(DistinctCitation(2), "y").size() - 1)),
                1),
  };
  return cases;
}

// Four upper-case hexadecimal digits, a colon, four more.
bool IsErrorLocation(std::string_view text) {
  if (text.size() != 9 || text[4] != ':') return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (i == 4) continue;
    const char c = text[i];
    if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'))) return false;
  }
  return true;
}

// Names the case in messages instead of dumping its bytes.
void PrintTo(const FaultCase& fault, std::ostream* out) { *out << fault.name; }

class Fault : public ::testing::TestWithParam<FaultCase> {};

TEST_P(Fault, IsReportedAndLosesNothing) {
  ASSERT_TRUE(HasLaunchHelpers()) << "the tests need prlimit and setpriv (util-linux)";
  const FaultCase& fault = GetParam();
  ProgramSession session;
  FaultSetup setup{session, session.Options(), std::nullopt, nullptr};
  fault.prepare(setup);
  ASSERT_TRUE(session.Start(setup.options));
  ASSERT_TRUE(fault.drive(session)) << "the steps before the fault failed";

  TerminalHarness& terminal = session.terminal;
  const std::string report = std::string(fault.message) + " in module VELMARIK at address ";
  ASSERT_GT(terminal.WaitForTextAnywhere(report), 0)
      << (terminal.Running() ? "the program still runs" : "the program has ended without the report");
  if (fault.key_request) {
    // The request follows two lines below the report; on the bottom rows the
    // terminal scrolls to make room, so the report is looked up again afterwards.
    ASSERT_GT(terminal.WaitForTextAnywhere(kKeyRequest), 0);
  }
  int row = 0;
  for (int r = 1; r <= 25 && row == 0; ++r) {
    if (terminal.RowText(r).find(report) != std::string::npos) row = r;
  }
  ASSERT_GT(row, 0) << terminal.Dump();
  // The report is written from column 1 over what the row held; a longer old text
  // may stay behind it.
  EXPECT_TRUE(terminal.RowText(row).starts_with(report) &&
              IsErrorLocation(std::string_view(terminal.RowText(row)).substr(report.size(), 9)))
      << terminal.Dump();
  std::printf("%s: %s\n", fault.name, terminal.TextAt(row, 1, static_cast<int>(report.size()) + 9).c_str());
  if (fault.key_request) {
    EXPECT_EQ(terminal.RowTextTrimmed(row + 2), kKeyRequest) << terminal.Dump();
    EXPECT_EQ(session.PressKeyUntilExit(), ErrorExitStatus(fault.message));
  } else {
    EXPECT_EQ(terminal.WaitForExit(), ErrorExitStatus(fault.message));
    EXPECT_EQ(terminal.Received().find(kKeyRequest), std::string::npos);
  }
  EXPECT_TRUE(session.ModesRestored());
  if (setup.database_after) {
    const std::string after = session.directory.ReadFile("Velmarik");
    EXPECT_EQ(after.size(), setup.database_after->size());
    EXPECT_TRUE(after == *setup.database_after) << "the database file differs from what the report implies";
  }
  if (setup.check_files) setup.check_files(session);

  if (fault.add_afterwards && setup.database_after) {
    // With room again, the next citation goes after the whole records, over any
    // partial tail the fault left.
    const std::string whole = setup.database_after->substr(
        0, setup.database_after->size() / kRecordLength * kRecordLength);
    const StoredCitation next = DistinctCitation(9000);
    session.directory.WriteFile("next.txt", "\n1\n" + FormLines(next, "y") + "7\n");
    RedirectedRun run;
    run.working_directory = session.directory.Path().string();
    run.stdin_file = (session.directory / "next.txt").string();
    run.stdout_file = (session.directory / "next-report.txt").string();
    RedirectedProgram program;
    ASSERT_TRUE(program.Start(run));
    EXPECT_EQ(program.Wait(), 0) << session.directory.ReadFile("next-report.txt");
    EXPECT_TRUE(session.directory.ReadFile("Velmarik") == whole + RecordBytes(next))
        << "the next ADD did not put its citation right after the whole records";
  }
}

INSTANTIATE_TEST_SUITE_P(Reliability, Fault, ::testing::ValuesIn(FaultCases()),
                         [](const ::testing::TestParamInfo<FaultCase>& info) { return std::string(info.param.name); });

// A database far past every 32-bit byte position (a sparse file, so it costs no
// disk): the next citation still goes right after its whole records, over its tail.
TEST(LargeDatabase, TakesTheNextCitationAfterItsWholeRecords) {
  ScratchDirectory directory;
  const std::string path = (directory / "Velmarik").string();
  constexpr std::int64_t kWholeRecords = 40'000'000;  // 4.7 GB of records
  const std::string last = RecordBytes(DistinctCitation(7));
  {
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0);
    // The last whole record is written for real; a tail of 50 bytes follows it.
    const off_t last_at = static_cast<off_t>((kWholeRecords - 1) * kRecordLength);
    const bool prepared = pwrite(fd, last.data(), last.size(), last_at) == static_cast<ssize_t>(last.size()) &&
                          ftruncate(fd, static_cast<off_t>(kWholeRecords * kRecordLength + 50)) == 0;
    close(fd);
    if (!prepared) GTEST_SKIP() << "this file system takes no file of 4.7 GB";
  }
  const StoredCitation next = DistinctCitation(8);
  directory.WriteFile("keys.txt", "\n1\n" + FormLines(next, "y") + "7\n");
  RedirectedRun run;
  run.working_directory = directory.Path().string();
  run.stdin_file = (directory / "keys.txt").string();
  run.stdout_file = (directory / "report.txt").string();
  RedirectedProgram program;
  ASSERT_TRUE(program.Start(run));
  EXPECT_EQ(program.Wait(), 0) << directory.ReadFile("report.txt");
  EXPECT_EQ(FileSize(path), (kWholeRecords + 1) * kRecordLength);

  std::string stored(2 * kRecordLength, '\0');
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  const ssize_t got = pread(fd, stored.data(), stored.size(), static_cast<off_t>((kWholeRecords - 1) * kRecordLength));
  close(fd);
  ASSERT_EQ(got, static_cast<ssize_t>(stored.size()));
  EXPECT_TRUE(stored == last + RecordBytes(next)) << "the citation is not right after the last whole record";
}

}  // namespace
}  // namespace velmarik::e2e
