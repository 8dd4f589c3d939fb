/*
 * Checks how the program's arguments are read and what the program prints about them.
 * ParseCommandLine turns arguments into a CommandLine holding an action, an optional database, a
 * CSV name and, for misuse, a problem; TakeDefaultDatabase may then fill in the database, so it
 * has to run after the parse. Two tables pair arguments with the result expected of these steps.
 * The remaining tests cover repeated parses, the overload for argc and argv, and the usage,
 * misuse, help and version texts, where the misuse and help texts both contain the usage.
 */
#include "app/command_line.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace velmarik {
namespace {

// What an operand means depends on the option. With a bare "--import-csv" the first operand is the
// CSV and the second the database, wherever the option stands; "--import-csv=in.csv" already has
// its CSV, so its first operand is the database. Hence "--import-csv=a" "b" "c" and "--import-csv"
// "a" "b" "c" both fail at "c". A misuse keeps neither database nor CSV, even when an operand came
// before the fault, as in "data.db" "-x".
TEST(CommandLine, EachFormAndEachMisuse) {
  struct Case {
    std::vector<std::string_view> arguments;
    CommandAction action;
    // No value means that no operand named a database, which differs from an empty operand: {}
    // expects nullopt, while {""} expects an empty string.
    std::optional<std::string> database;
    // Empty for each accepted form. For misuse the wording matters: a cluster is blamed by its
    // letter, so "-hx" gives "-x". A shortened option is spelled out when its value is at fault
    // ("--he=yes" names "--help"), but stays as typed when it follows another action ("--vers"
    // "--exp" names "--exp" after "--version"). Control bytes show as "?".
    std::string problem;
    // The default lets rows without a CSV leave it out. They are still compared, so a CSV name set
    // by another form would fail.
    std::string csv = "";
  } cases[] = {
      // The forms.
      {{}, CommandAction::Run, std::nullopt, ""},
      {{"data.db"}, CommandAction::Run, "data.db", ""},
      {{"Data.Db"}, CommandAction::Run, "Data.Db", ""},  // as given, never upper-cased
      {{"/srv/citations/harbour"}, CommandAction::Run, "/srv/citations/harbour", ""},
      {{""}, CommandAction::Run, "", ""},  // the name checks refuse it later, with their report
      {{"a*b"}, CommandAction::Run, "a*b", ""},
      {{"-"}, CommandAction::Run, "-", ""},  // a lone "-" is a name
      {{"-h"}, CommandAction::Help, std::nullopt, ""},
      {{"--help"}, CommandAction::Help, std::nullopt, ""},
      {{"-V"}, CommandAction::Version, std::nullopt, ""},
      {{"--version"}, CommandAction::Version, std::nullopt, ""},
      {{"--export-csv"}, CommandAction::ExportCsv, std::nullopt, ""},
      {{"--export-csv", "data.db"}, CommandAction::ExportCsv, "data.db", ""},
      {{"data.db", "--export-csv"}, CommandAction::ExportCsv, "data.db", ""},
      {{"--import-csv", "in.csv"}, CommandAction::ImportCsv, std::nullopt, "", "in.csv"},
      {{"--import-csv", "-", "data.db"}, CommandAction::ImportCsv, "data.db", "", "-"},
      {{"in.csv", "data.db", "--import-csv"}, CommandAction::ImportCsv, "data.db", "", "in.csv"},
      {{"--import-csv", "--", "-in.csv", "-db"}, CommandAction::ImportCsv, "-db", "", "-in.csv"},
      {{"--import-csv=in.csv"}, CommandAction::ImportCsv, std::nullopt, "", "in.csv"},
      {{"--import-csv=-in.csv", "data.db"}, CommandAction::ImportCsv, "data.db", "", "-in.csv"},
      {{"data.db", "--import-csv=-"}, CommandAction::ImportCsv, "data.db", "", "-"},
      {{"--import-csv=a=b.csv"}, CommandAction::ImportCsv, std::nullopt, "", "a=b.csv"},
      // A long option may be shortened while it names one option only.
      {{"--h"}, CommandAction::Help, std::nullopt, ""},
      {{"--vers"}, CommandAction::Version, std::nullopt, ""},
      {{"--exp", "data.db"}, CommandAction::ExportCsv, "data.db", ""},
      {{"--imp=in.csv", "data.db"}, CommandAction::ImportCsv, "data.db", "", "in.csv"},
      {{"--i", "in.csv"}, CommandAction::ImportCsv, std::nullopt, "", "in.csv"},
      // "--" ends the options.
      {{"--"}, CommandAction::Run, std::nullopt, ""},
      {{"--", "-x"}, CommandAction::Run, "-x", ""},
      {{"--", "--help"}, CommandAction::Run, "--help", ""},
      {{"--", "--"}, CommandAction::Run, "--", ""},
      {{"data.db", "--"}, CommandAction::Run, "data.db", ""},
      {{"--help", "--"}, CommandAction::Help, std::nullopt, ""},
      // Misuse.
      {{"-x"}, CommandAction::Misuse, std::nullopt, "unknown option \"-x\""},
      {{"--data"}, CommandAction::Misuse, std::nullopt, "unknown option \"--data\""},
      {{"-hx"}, CommandAction::Misuse, std::nullopt, "unknown option \"-x\""},
      {{"-hV"}, CommandAction::Misuse, std::nullopt, "option \"-V\" cannot follow \"--help\""},
      {{"--help=yes"}, CommandAction::Misuse, std::nullopt, "option \"--help\" takes no value"},
      {{"--he=yes"}, CommandAction::Misuse, std::nullopt, "option \"--help\" takes no value"},
      {{"--helpful"}, CommandAction::Misuse, std::nullopt, "unknown option \"--helpful\""},
      {{"--vers", "--exp"}, CommandAction::Misuse, std::nullopt, "option \"--exp\" cannot follow \"--version\""},
      {{"--HELP"}, CommandAction::Misuse, std::nullopt, "unknown option \"--HELP\""},
      {{"data.db", "-x"}, CommandAction::Misuse, std::nullopt, "unknown option \"-x\""},
      {{"a", "b"}, CommandAction::Misuse, std::nullopt, "unexpected argument \"b\""},
      {{"a", "--", "b"}, CommandAction::Misuse, std::nullopt, "unexpected argument \"b\""},
      {{"--help", "data.db"}, CommandAction::Misuse, std::nullopt, "unexpected argument \"data.db\""},
      {{"data.db", "--version"}, CommandAction::Misuse, std::nullopt, "unexpected argument \"data.db\""},
      {{"-h", "-V"}, CommandAction::Misuse, std::nullopt, "option \"-V\" cannot follow \"--help\""},
      {{"--version", "--version"}, CommandAction::Misuse, std::nullopt,
       "option \"--version\" cannot follow \"--version\""},
      {{"--import-csv"}, CommandAction::Misuse, std::nullopt, "option \"--import-csv\" needs a CSV file"},
      {{"--import-csv="}, CommandAction::Misuse, std::nullopt, "option \"--import-csv\" needs a CSV file"},
      {{"--imp", "--"}, CommandAction::Misuse, std::nullopt, "option \"--import-csv\" needs a CSV file"},
      {{"--import-csv=a", "b", "c"}, CommandAction::Misuse, std::nullopt, "unexpected argument \"c\""},
      {{"--import-csv", "a", "b", "c"}, CommandAction::Misuse, std::nullopt, "unexpected argument \"c\""},
      {{"--export-csv", "a", "b"}, CommandAction::Misuse, std::nullopt, "unexpected argument \"b\""},
      {{"--export-csv", "--import-csv", "a"}, CommandAction::Misuse, std::nullopt,
       "option \"--import-csv\" cannot follow \"--export-csv\""},
      {{"--export-csv=data.db"}, CommandAction::Misuse, std::nullopt, "option \"--export-csv\" takes no value"},
      // An argument never reaches standard error as an escape sequence.
      {{"-\x1b[2J"}, CommandAction::Misuse, std::nullopt, "unknown option \"-?\""},
      {{"--\x1b[2J"}, CommandAction::Misuse, std::nullopt, "unknown option \"--?[2J\""},
      {{"a", "b\nc\x7f"}, CommandAction::Misuse, std::nullopt, "unexpected argument \"b?c?\""},
  };
  for (const Case& c : cases) {
    std::string shown;
    // Brackets keep argument boundaries visible in a failure: {""} shows as " []", while no
    // arguments at all show nothing.
    for (std::string_view argument : c.arguments) shown += " [" + std::string(argument) + "]";
    const CommandLine command = ParseCommandLine(c.arguments);
    EXPECT_EQ(command.action, c.action) << shown;
    EXPECT_EQ(command.database, c.database) << shown;
    EXPECT_EQ(command.problem, c.problem) << shown;
    EXPECT_EQ(command.csv, c.csv) << shown;
  }
}

// The variable's value is passed in as a parameter, so these cases don't depend on the environment
// the tests run in. An operand wins over the value, and the value is taken only for an action that
// accepts a database: help and misuse stay without one.
TEST(CommandLine, VelmarikDatabaseIsTheDatabaseOfAFormGivenNone) {
  struct Case {
    std::vector<std::string_view> arguments;
    // Null and empty have the same effect: the database stays nullopt, not an empty name.
    const char* value;  // VELMARIK_DATABASE, null when unset
    std::optional<std::string> database;
  } cases[] = {
      {{}, "/srv/citations/harbour", "/srv/citations/harbour"},
      {{}, "postgresql://records/citations#Harbour", "postgresql://records/citations#Harbour"},
      {{"--export-csv"}, "Harbour", "Harbour"},
      {{"--import-csv", "in.csv"}, "Harbour", "Harbour"},
      {{"--import-csv=in.csv"}, "Harbour", "Harbour"},
      // The argument comes first; unset or empty leaves the default.
      {{"Other"}, "Harbour", "Other"},
      {{"--export-csv", "Other"}, "Harbour", "Other"},
      {{}, "", std::nullopt},
      {{}, nullptr, std::nullopt},
      // Forms that take no DATABASE get none.
      {{"--help"}, "Harbour", std::nullopt},
      {{"-x"}, "Harbour", std::nullopt},
  };
  for (const Case& c : cases) {
    // Not const, because the next call changes it in place.
    CommandLine command = ParseCommandLine(c.arguments);
    TakeDefaultDatabase(command, c.value);
    // front() on an empty vector is undefined, so the rows without arguments need the check.
    EXPECT_EQ(command.database, c.database) << (c.arguments.empty() ? "" : c.arguments.front());
  }
}

// getopt_long keeps its place between calls: each reading starts afresh.
TEST(CommandLine, EachReadingStartsAfresh) {
  const std::vector<std::string_view> cluster = {"-hx"};
  const std::vector<std::string_view> plain = {"data.db"};
  // The fault lies at the second letter of a cluster, so the place to be forgotten is inside an
  // argument. The plain reading would go wrong if that place survived, and the repeated cluster
  // shows that the plain reading left nothing behind either.
  EXPECT_EQ(ParseCommandLine(cluster).problem, "unknown option \"-x\"");
  EXPECT_EQ(ParseCommandLine(plain).database, "data.db");
  EXPECT_EQ(ParseCommandLine(cluster).problem, "unknown option \"-x\"");
}

TEST(CommandLine, ArgvSkipsTheProgramName) {
  // Laid out as main receives it: the count of 2 includes the program name but not the closing
  // null.
  const char* argv[] = {"velmarik", "citations", nullptr};
  const CommandLine command = ParseCommandLine(2, argv);
  EXPECT_EQ(command.action, CommandAction::Run);
  EXPECT_EQ(command.database, "citations");
  const char* alone[] = {"velmarik", nullptr};
  // With a count of 1 there is just the program name, which must not be taken for a database.
  EXPECT_EQ(ParseCommandLine(1, alone).database, std::nullopt);
}

TEST(CommandLine, UsageNamesEveryForm) {
  EXPECT_EQ(UsageText(),
            "usage: velmarik [DATABASE]\n"
            "       velmarik -h|--help\n"
            "       velmarik -V|--version\n"
            "       velmarik --export-csv [DATABASE]\n"
            "       velmarik --import-csv CSV [DATABASE]\n");
  // Filled in by hand, so that the message is tested apart from the parser.
  CommandLine misuse;
  misuse.action = CommandAction::Misuse;
  misuse.problem = "unknown option \"-x\"";
  EXPECT_EQ(MisuseText(misuse), "velmarik: unknown option \"-x\"\n" + UsageText());
}

TEST(CommandLine, HelpBeginsWithTheUsageAndFitsAnEightyColumnTerminal) {
  const std::string help = HelpText();
  // rfind with position 0 can match only at the very start, which makes it a test for a prefix.
  EXPECT_EQ(help.rfind(UsageText(), 0), 0u);
  // The blank after VELMARIK_PRINTER is needed: without it, VELMARIK_PRINTER_CHARSET would satisfy
  // the search and a missing entry would go unnoticed.
  for (const char* part : {"-h, --help", "-V, --version", "--export-csv", "--import-csv CSV", "DATABASE", "VELMARIK_PRINTER ",
                           "VELMARIK_PRINTER_CHARSET", "VELMARIK_DATABASE", "postgresql://...#TABLE", "COMSPEC", "SHELL", "TERM", "LANG", "man velmarik"}) {
    EXPECT_NE(help.find(part), std::string::npos) << part;
  }
  std::size_t line_start = 0;
  while (line_start < help.size()) {
    const std::size_t line_end = help.find('\n', line_start);
    // This has to stop the test, not just record a failure: npos + 1 wraps to 0, so the loop would
    // start over from the first line for ever.
    ASSERT_NE(line_end, std::string::npos) << "the help ends with a line end";
    // The length leaves out the line end and counts bytes, so a line may hold at most 79.
    EXPECT_LT(line_end - line_start, 80u) << help.substr(line_start, line_end - line_start);
    line_start = line_end + 1;
  }
}

TEST(CommandLine, VersionIsTheProgramsNameAndThreeNumbers) {
  const std::string version = VersionText();
  // Must hold before the loop: "velmarik " is nine characters, and substr(9) throws on a shorter
  // text.
  ASSERT_EQ(version.rfind("velmarik ", 0), 0u) << version;
  // Starts at 1 because dots stand between numbers: a text like "velmarik 1.2.3" has two dots and
  // so counts three.
  int numbers = 1;
  for (char c : version.substr(9)) {
    if (c == '.') {
      ++numbers;
    } else {
      // Anything but digits and dots fails here, including a line end after the version.
      EXPECT_TRUE(c >= '0' && c <= '9') << version;
    }
  }
  EXPECT_EQ(numbers, 3) << version;
}

}  // namespace
}  // namespace velmarik
