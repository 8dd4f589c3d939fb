// The command line: --help and --version answer on standard output, a command line
// that is none of the forms gets the usage on standard error and status 2, and
// neither touches the terminal or creates a file. A DATABASE named on the command
// line is the current database file from the start, as given.
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "citation_file.hpp"
#include "program_session.hpp"
#include "reliability_support.hpp"

namespace velmarik::e2e {
namespace {

const std::string kUsage =
    "usage: velmarik [DATABASE]\n"
    "       velmarik -h|--help\n"
    "       velmarik -V|--version\n"
    "       velmarik --export-csv [DATABASE]\n"
    "       velmarik --import-csv CSV [DATABASE]\n";

std::set<std::string> Entries(const std::filesystem::path& directory) {
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(directory)) {
    names.insert(entry.path().filename().string());
  }
  return names;
}

// A run whose standard output and error go to files in a directory of their own, so
// that the program's working directory shows every file the program made.
struct AnsweredRun {
  ProgramSession session;
  ScratchDirectory outputs;
  std::optional<int> status;

  void Run(const std::vector<std::string>& arguments) {
    LaunchOptions options = session.Options();
    options.arguments = arguments;
    options.stdout_file = (outputs / "stdout").string();
    options.stderr_file = (outputs / "stderr").string();
    ASSERT_TRUE(session.Start(options));
    status = session.terminal.WaitForExit();
  }
  std::string Out() const { return outputs.ReadFile("stdout"); }
  std::string Err() const { return outputs.ReadFile("stderr"); }

  // Nothing reached the terminal, its modes never changed, and no file was made.
  void ExpectTerminalAndDirectoryUntouched() {
    EXPECT_EQ(session.terminal.Received(), "") << "the terminal received output";
    EXPECT_TRUE(session.ModesRestored());
    EXPECT_TRUE(Entries(session.directory.Path()).empty()) << "a file was created";
  }
};

TEST(CommandLine, HelpAndVersionAnswerOnStandardOutput) {
  struct Case {
    std::vector<std::string> arguments;
    bool help;
  } cases[] = {
      {{"--help"}, true}, {{"-h"}, true}, {{"--version"}, false}, {{"-V"}, false}, {{"--help", "--"}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments.front());
    AnsweredRun run;
    run.Run(c.arguments);
    EXPECT_EQ(run.status, 0);
    if (c.help) {
      const std::string help = run.Out();
      EXPECT_EQ(help.rfind(kUsage, 0), 0u) << help;
      for (const char* part : {"VELMARIK_PRINTER ", "VELMARIK_PRINTER_CHARSET", "COMSPEC", "SHELL", "TERM", "LANG",
                               "man velmarik"}) {
        EXPECT_NE(help.find(part), std::string::npos) << part;
      }
    } else {
      // The version of the build, as the project states it.
      EXPECT_EQ(run.Out(), "velmarik " VELMARIK_VERSION "\n");
    }
    EXPECT_EQ(run.Err(), "");
    run.ExpectTerminalAndDirectoryUntouched();
  }
}

TEST(CommandLine, ACommandLineOfNoFormGetsTheUsageOnStandardErrorAndStatusTwo) {
  struct Case {
    std::vector<std::string> arguments;
    std::string problem;
  } cases[] = {
      {{"-x"}, "unknown option \"-x\""},
      {{"--database=data.db"}, "unknown option \"--database=data.db\""},
      {{"data.db", "more.db"}, "unexpected argument \"more.db\""},
      {{"--help", "data.db"}, "unexpected argument \"data.db\""},
      {{"--version", "--help"}, "option \"--help\" cannot follow \"--version\""},
      {{"data.db", "-x"}, "unknown option \"-x\""},
      {{"--import-csv"}, "option \"--import-csv\" needs a CSV file"},
      {{"--export-csv", "a.db", "b.db"}, "unexpected argument \"b.db\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.problem);
    AnsweredRun run;
    run.Run(c.arguments);
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.Err(), "velmarik: " + c.problem + "\n" + kUsage);
    EXPECT_EQ(run.Out(), "");
    run.ExpectTerminalAndDirectoryUntouched();
  }
}

TEST(CommandLine, TheUsageOnATerminalIsPlainText) {
  // Standard error left on the terminal: the terminal gets the lines of the usage
  // and nothing else, no screen clearing, no mode change.
  ProgramSession session;
  LaunchOptions options = session.Options();
  options.arguments = {"-x"};
  ASSERT_TRUE(session.Start(options));
  EXPECT_EQ(session.terminal.WaitForExit(), 2);
  std::string expected;
  for (char c : "velmarik: unknown option \"-x\"\n" + kUsage) expected += c == '\n' ? std::string("\r\n") : std::string(1, c);
  EXPECT_EQ(session.terminal.Received(), expected);
  EXPECT_TRUE(session.ModesRestored());
  EXPECT_TRUE(Entries(session.directory.Path()).empty());
}

// Standard output full, or closed at the start (`velmarik --help >&-`): the answer
// and the CSV are lost, so the status says so instead of 0. A closed standard output
// is not written into /dev/null, which stands in its place for the other forms.
TEST(CommandLine, AnAnswerThatCannotBeWrittenIsAFailure) {
  struct Case {
    const char* option;
    bool closed;  // else /dev/full
    int status;
    const char* message;
  };
  const Case kCases[] = {
      {"--help", false, 1, "velmarik: standard output: No space left on device\n"},
      {"--version", false, 1, "velmarik: standard output: No space left on device\n"},
      {"--help", true, 1, "velmarik: standard output: Bad file descriptor\n"},
      {"--version", true, 1, "velmarik: standard output: Bad file descriptor\n"},
      {"--export-csv", true, 61, "velmarik: standard output is closed (error 61)\n"},
  };
  for (const Case& test : kCases) {
    SCOPED_TRACE(std::string(test.option) + (test.closed ? " >&-" : " >/dev/full"));
    ProgramSession session;
    ScratchDirectory outputs;
    LaunchOptions options = session.Options();
    options.arguments = {test.option};
    if (test.closed) {
      options.closed_descriptors = {STDOUT_FILENO};
    } else {
      options.stdout_file = "/dev/full";
    }
    options.stderr_file = (outputs / "stderr").string();
    ASSERT_TRUE(session.Start(options));
    EXPECT_EQ(session.terminal.WaitForExit(), test.status);
    EXPECT_EQ(outputs.ReadFile("stderr"), test.message);
    EXPECT_EQ(session.terminal.Received(), "");
  }
}

// Starts the program on `arguments` and waits for its menu.
bool StartAtMenuWith(ProgramSession& session, const std::vector<std::string>& arguments,
                     const std::map<std::string, std::string>& environment = {}) {
  LaunchOptions options = session.Options();
  options.arguments = arguments;
  options.environment.insert(environment.begin(), environment.end());
  return session.Start(options) && session.PassIntroduction() && session.WaitForMenu();
}

TEST(CommandLine, TheNamedDatabaseIsTheCurrentFileAsGiven) {
  struct Case {
    std::vector<std::string> arguments;
    std::string shown;            // row 3 from column 16
    std::string file;             // the file the program works on, in the file system's encoding
    std::string existing;         // a file there before the start, when not empty
    std::map<std::string, std::string> environment = {};
  } cases[] = {
      // Created empty under the name as given, not in capitals.
      {{"Harbour.db"}, "Harbour.db", "Harbour.db", ""},
      {{"sub/Harbour.db"}, "sub/Harbour.db", "sub/Harbour.db", ""},
      // In a UTF-8 locale the name's letters are the file system's UTF-8.
      {{"Caf\xC3\xA9"}, "Caf\xC3\xA9", "Caf\xC3\xA9", ""},
      // A name that begins with "-" after "--".
      {{"--", "-x"}, "-x", "-x", ""},
      // The case rule: a file whose name differs only in case is used, none is created.
      {{"VELMARIK"}, "VELMARIK", "Velmarik", "Velmarik"},
      {{"harbour"}, "harbour", "Harbour", "Harbour"},
      // VELMARIK_DATABASE names the file when no argument does, and reads as one.
      {{}, "sub/Harbour.db", "sub/Harbour.db", "", {{"VELMARIK_DATABASE", "sub/Harbour.db"}}},
      {{}, "harbour", "Harbour", "Harbour", {{"VELMARIK_DATABASE", "harbour"}}},
      {{"Other"}, "Other", "Other", "", {{"VELMARIK_DATABASE", "sub/Harbour.db"}}},
      {{}, "Velmarik", "Velmarik", "", {{"VELMARIK_DATABASE", ""}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shown);
    ProgramSession session;
    std::filesystem::create_directory(session.directory / "sub");
    const std::string stored = RecordsOf(1, 2);
    if (!c.existing.empty()) session.directory.WriteFile(c.existing, stored);
    const std::set<std::string> before = Entries(session.directory.Path());
    ASSERT_TRUE(StartAtMenuWith(session, c.arguments, c.environment));
    TerminalHarness& terminal = session.terminal;
    EXPECT_EQ(terminal.RowTextTrimmed(3).substr(0, 15 + c.shown.size()), "Current file:  " + c.shown);
    EXPECT_TRUE(session.Quit());
    if (c.existing.empty()) {
      ASSERT_TRUE(std::filesystem::exists(session.directory / c.file));
      EXPECT_EQ(std::filesystem::file_size(session.directory / c.file), 0u);
      // Only that file is new: the default database file is not made.
      std::set<std::string> after = Entries(session.directory.Path());
      after.erase(c.file);
      EXPECT_EQ(after, before);
    } else {
      EXPECT_EQ(Entries(session.directory.Path()), before) << "a file was created";
      EXPECT_TRUE(session.directory.ReadFile(c.file) == stored) << "the existing file changed";
    }
  }
}

// A locale named UTF-8 that the host never installed: the terminal still works in
// UTF-8, and so do the names of files.
TEST(CommandLine, AUtf8LocaleThatIsNotInstalledStillNamesFilesInUtf8) {
  ProgramSession session;
  LaunchOptions options = session.Options();
  options.environment["LANG"] = "xx_YY.UTF-8";
  options.environment["LC_ALL"] = "xx_YY.UTF-8";
  options.arguments = {"Caf\xC3\xA9"};
  ASSERT_TRUE(session.Start(options) && session.PassIntroduction() && session.WaitForMenu());
  EXPECT_EQ(session.terminal.RowTextTrimmed(3).substr(0, 20), "Current file:  Caf\xC3\xA9");
  EXPECT_TRUE(session.Quit());
  EXPECT_TRUE(std::filesystem::exists(session.directory / "Caf\xC3\xA9"));
}

TEST(CommandLine, TheOperationsWorkOnTheNamedDatabase) {
  ProgramSession session;
  const StoredCitation citation = DistinctCitation(1);
  session.directory.WriteFile("keys.txt", "\n1\n" + FormLines(citation, "y") + "7\n");
  LaunchOptions options = session.Options();
  options.arguments = {"Harbour.db"};
  options.stdin_file = (session.directory / "keys.txt").string();
  ASSERT_TRUE(session.Start(options));
  EXPECT_EQ(session.terminal.WaitForExit(), 0);
  EXPECT_TRUE(session.directory.ReadFile("Harbour.db") == RecordBytes(citation));
  EXPECT_FALSE(std::filesystem::exists(session.directory / "Velmarik"));
}

TEST(CommandLine, ANamedDatabaseTheFileChecksRefuseGetsItsNumberedReport) {
  struct Case {
    std::vector<std::string> arguments;
    std::string message;
  } cases[] = {
      {{""}, "Bad file name or number"},
      {{"a*b"}, "Bad file name"},
      {{"a|b"}, "Bad file name"},
      {{"ab:c"}, "Bad file name"},
      {{"a\tb"}, "Bad file name"},
      {{"missing/Velmarik"}, "Path not found"},
      {{"sub"}, "Path/File access error"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments.front());
    ProgramSession session;
    std::filesystem::create_directory(session.directory / "sub");
    const std::set<std::string> before = Entries(session.directory.Path());
    LaunchOptions options = session.Options();
    options.arguments = c.arguments;
    ASSERT_TRUE(session.Start(options));
    TerminalHarness& terminal = session.terminal;
    const int row = terminal.WaitForTextAnywhere(c.message + " in module VELMARIK at address ");
    ASSERT_GT(row, 0);
    ASSERT_TRUE(terminal.WaitForTextAt(row + 2, 1, kKeyRequest));
    // As at the start on the default file: the report comes before the introduction.
    EXPECT_EQ(terminal.Received().find("press enter to continue"), std::string::npos);
    EXPECT_EQ(session.PressKeyUntilExit(), ErrorExitStatus(c.message));
    EXPECT_TRUE(session.ModesRestored());
    EXPECT_EQ(Entries(session.directory.Path()), before) << "a file was created";
  }
}

}  // namespace
}  // namespace velmarik::e2e
