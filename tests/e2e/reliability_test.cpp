// Faults from outside the program, each made for real: a full disk in the middle of a
// record, a database the user may not write, a directory in place of the database,
// printers that cannot be opened, are full or go away, a report cut short while a
// spool command runs (which ends every process the command started), a command
// interpreter that is missing, and typed input that ends too early. Every one ends in
// the numbered report, the key request when keyboard and screen are the terminal, the
// error's number as the exit status, the terminal modes given back, and a database
// file that holds its whole records as before plus exactly what the report implies
// was written. Then conditions from outside that end in a normal quit (closed
// standard descriptors, folders of another case, huge totals, the sync of a new
// file's folder). Last, a database larger than any 32-bit position still takes its
// next citation at the end.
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
      // Started with `<&-`: the closed input reads as an empty one.
      FaultCase{"InputIsClosed", "Input past end of file", false,
                [](FaultSetup& setup) {
                  setup.options.closed_descriptors = {STDIN_FILENO};
                  setup.database_after = "";
                },
                [](ProgramSession&) { return true; }},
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

// Conditions from outside under which the program once went wrong and now works as
// it should, each run from the start to a normal quit: standard descriptors closed
// at the start, a database under a folder of another case, a report total far past
// every 64-bit count of cents, and a new database file whose folder must be synced
// to survive a power cut.
struct OutsideCase {
  const char* name;
  std::function<void(ProgramSession&, LaunchOptions&)> prepare;
  // From the start to the menu before the quit; false when the program went
  // another way.
  std::function<bool(ProgramSession&)> drive;
  // The files after the quit.
  std::function<void(const ProgramSession&)> check;
};

void PrintTo(const OutsideCase& outside, std::ostream* out) { *out << outside.name; }

// What a standard descriptor of the running program is open on.
std::string DescriptorTarget(pid_t pid, int descriptor) {
  std::error_code error;
  return fs::read_symlink("/proc/" + std::to_string(pid) + "/fd/" + std::to_string(descriptor), error).string();
}

OutsideCase StandardDescriptorClosed(const char* name, int descriptor) {
  return OutsideCase{
      name, [=](ProgramSession&, LaunchOptions& options) { options.closed_descriptors = {descriptor}; },
      [=](ProgramSession& session) {
        if (!ToMenu(session)) return false;
        // The program's own descriptors (its signal pipe, the terminal) took other
        // numbers; this one reads or takes nothing.
        EXPECT_EQ(DescriptorTarget(session.terminal.Pid(), descriptor), "/dev/null");
        return true;
      },
      nullptr};
}

// Chooses CHANGE and types a name, which the program upper-cases.
bool ChangeDatabase(ProgramSession& session, const std::string& typed) {
  session.Choose(5);
  if (session.terminal.WaitForTextAnywhere("Filename:  ") == 0) return false;
  session.terminal.Type(typed + "\r");
  return session.WaitForMenu();
}

// A database of citations whose amounts are all near the largest single.
std::string HugeAmounts(int count) {
  std::string bytes;
  for (int i = 0; i < count; ++i) {
    StoredCitation citation = DistinctCitation(1 + i);
    citation.amount_received = 3.4e38F;
    bytes += RecordBytes(citation);
  }
  return bytes;
}

std::vector<OutsideCase> OutsideCases() {
  return {
      StandardDescriptorClosed("OutputIsClosed", STDOUT_FILENO),
      StandardDescriptorClosed("ErrorOutputIsClosed", STDERR_FILENO),
      OutsideCase{"ChangeReachesADatabaseInALowerCaseFolder",
                  [](ProgramSession& session, LaunchOptions&) {
                    fs::create_directory(session.directory / "sub");
                    session.directory.WriteFile("sub/inside", RecordsOf(1, 2));
                  },
                  // "sub/inside" becomes "SUB/INSIDE", which reaches ./sub/inside.
                  [](ProgramSession& session) {
                    return ToMenu(session) && ChangeDatabase(session, "sub/inside") &&
                           session.terminal.TextAt(3, 16, 16) == "SUB/INSIDE      " && ViewAll(session, 1, 2);
                  },
                  [](const ProgramSession& session) {
                    EXPECT_TRUE(session.directory.ReadFile("sub/inside") == RecordsOf(1, 2));
                    EXPECT_FALSE(fs::exists(session.directory / "SUB"));
                  }},
      OutsideCase{"ChangeCreatesANewDatabaseInTheFolderAsFound",
                  [](ProgramSession& session, LaunchOptions&) { fs::create_directory(session.directory / "sub"); },
                  [](ProgramSession& session) { return ToMenu(session) && ChangeDatabase(session, "sub/new.dat"); },
                  [](const ProgramSession& session) {
                    // The folders as found, the last part as given (upper-cased).
                    EXPECT_TRUE(fs::exists(session.directory / "sub/NEW.DAT"));
                    EXPECT_EQ(fs::file_size(session.directory / "sub/NEW.DAT"), 0u);
                    EXPECT_FALSE(fs::exists(session.directory / "SUB"));
                  }},
      OutsideCase{"ReportTotalOfAThousandAmountsNearTheLargestSingle",
                  [](ProgramSession& session, LaunchOptions&) {
                    session.directory.WriteFile("Velmarik", HugeAmounts(1000));
                  },
                  [](ProgramSession& session) {
                    return ToMenu(session) && PrintReport(session) && session.WaitForMenu();
                  },
                  [](const ProgramSession& session) {
                    // 1000 times 3.4E+38 as a single holds it, in exact cents.
                    EXPECT_TRUE(session.directory.ReadFile("printer.out")
                                    .ends_with("Total amount received:  $ 339999995214436424907732413799364296704000 "
                                               "\r\nPAGE  201 \r\n\f\r\n"))
                        << "the report's end is not the exact total";
                  }},
      OutsideCase{"NewDatabaseFolderIsSynced",
                  [](ProgramSession& session, LaunchOptions& options) {
                    // The system calls of the program, as strace sees them.
                    options.arguments = {"-o", (session.directory / "calls.txt").string(), "-e",
                                         "trace=openat,fsync", "--", options.program};
                    options.program = "/usr/bin/strace";
                    // The leak check of a sanitizer build cannot run under a tracer; the
                    // other runs check for leaks.
                    options.environment["ASAN_OPTIONS"] = "detect_leaks=0";
                  },
                  [](ProgramSession& session) { return ToMenu(session); },
                  [](const ProgramSession& session) {
                    const std::string calls = session.directory.ReadFile("calls.txt");
                    // The default database is created, then its folder opened and synced.
                    const std::size_t created = calls.find("\"Velmarik\", O_RDONLY|O_CREAT");
                    ASSERT_NE(created, std::string::npos) << calls;
                    const std::string folder_open = "openat(AT_FDCWD, \".\", O_RDONLY|O_CLOEXEC|O_DIRECTORY) = ";
                    const std::size_t opened = calls.find(folder_open, created);
                    ASSERT_NE(opened, std::string::npos) << calls;
                    const std::string descriptor =
                        calls.substr(opened + folder_open.size(),
                                     calls.find('\n', opened) - opened - folder_open.size());
                    // strace pads the call to a column before its result.
                    const std::size_t synced = calls.find("fsync(" + descriptor + ")", opened);
                    ASSERT_NE(synced, std::string::npos) << calls;
                    const std::string line = calls.substr(synced, calls.find('\n', synced) - synced);
                    EXPECT_TRUE(line.ends_with(" = 0")) << line;
                  }},
  };
}

class OutsideCondition : public ::testing::TestWithParam<OutsideCase> {};

TEST_P(OutsideCondition, IsHeldAndTheProgramQuitsNormally) {
  const OutsideCase& outside = GetParam();
  ProgramSession session;
  LaunchOptions options = session.Options();
  if (outside.prepare) outside.prepare(session, options);
  ASSERT_TRUE(session.Start(options));
  ASSERT_TRUE(outside.drive(session)) << "the program went another way\n" << session.terminal.Dump();
  EXPECT_TRUE(session.Quit());
  EXPECT_TRUE(session.ModesRestored());
  if (outside.check) outside.check(session);
}

INSTANTIATE_TEST_SUITE_P(Reliability, OutsideCondition, ::testing::ValuesIn(OutsideCases()),
                         [](const ::testing::TestParamInfo<OutsideCase>& info) { return std::string(info.param.name); });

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
