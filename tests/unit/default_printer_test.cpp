/*
 * Checks how a print destination is chosen from two flags and how a command is looked up along a
 * colon-separated list of folders. The choice is tested as a plain table of flag pairs, so no
 * printer is needed. The lookup runs against real files in temporary folders, because file type
 * and permission bits decide its result.
 */
#include "console/printer/printer_destination.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "tests/unit/test_support.hpp"

namespace velmarik {
namespace {

using testing::TemporaryDirectory;

TEST(DefaultPrinter, ParallelPortFirstThenTheSpoolerThenNone) {
  struct Case {
    bool parallel_printer;
    bool spooler_command;
    const char* destination;
  } cases[] = {
      {true, true, "/dev/lp0"},
      {true, false, "/dev/lp0"},
      // Job options that keep the page off the paper's edge, the title as "$1".
      {false, true,
       "|lp -t \"$1\" -o cpi=12 -o lpi=6 -o page-left=36 -o page-right=36 -o page-top=36 -o page-bottom=36"},
      {false, false, ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(DefaultPrinterDestination({c.parallel_printer, c.spooler_command}), c.destination)
        << c.parallel_printer << c.spooler_command;
  }
}

// The temporary stream closes at the end of its statement, so the file is complete before its mode
// is set. The mode is replaced, not added to, so the umask has no say in it.
void WriteFile(const std::filesystem::path& path, std::filesystem::perms permissions) {
  std::ofstream(path) << "#!/bin/sh\n";
  std::filesystem::permissions(path, permissions);
}

TEST(DefaultPrinter, CommandIsLookedForAsTheShellWouldFindIt) {
  TemporaryDirectory directory;
  const auto with_lp = directory.Path() / "with-lp";
  const auto not_executable = directory.Path() / "not-executable";
  const auto folder_named_lp = directory.Path() / "folder-named-lp";
  const auto empty = directory.Path() / "empty";
  for (const auto& folder : {with_lp, not_executable, folder_named_lp, empty}) {
    std::filesystem::create_directory(folder);
  }
  WriteFile(with_lp / "lp", std::filesystem::perms::owner_all);
  WriteFile(not_executable / "lp", std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
  // A folder normally carries execute bits too, so a check of those bits alone would take this one
  // for a command.
  std::filesystem::create_directory(folder_named_lp / "lp");
  struct Case {
    std::string path;
    bool found;
  } cases[] = {
      {with_lp.string(), true},
      {empty.string() + ":" + with_lp.string(), true},
      {with_lp.string() + ":" + empty.string(), true},
      {empty.string(), false},
      {not_executable.string(), false},
      {folder_named_lp.string(), false},
      {empty.string() + "::" + not_executable.string(), false},  // the empty entry: here, without lp
      {"", false},
  };
  // In the row with "::" the middle entry is the working directory, so the expected false holds
  // only while the tests run from a folder without an executable lp.
  for (const Case& c : cases) EXPECT_EQ(CommandOnPath("lp", c.path.c_str()), c.found) << c.path;
}

TEST(DefaultPrinter, AnEmptyPathEntryIsTheCurrentDirectory) {
  TemporaryDirectory directory;
  WriteFile(directory.Path() / "lp", std::filesystem::perms::owner_all);
  const auto saved = std::filesystem::current_path();
  // The working directory belongs to the whole process, so both results are kept in variables and
  // the old directory is restored before anything is checked.
  std::filesystem::current_path(directory.Path());
  // The text after the last colon is an empty entry; /nonexistent offers no lp, so only that entry
  // can make this true.
  const bool found_by_empty_entry = CommandOnPath("lp", "/nonexistent:");
  const bool found_by_dot = CommandOnPath("lp", ".");
  std::filesystem::current_path(saved);
  EXPECT_TRUE(found_by_empty_entry);
  EXPECT_TRUE(found_by_dot);
}

TEST(DefaultPrinter, NoPathIsTheSystemsDefaultPath) {
  // /bin/sh itself is in every system's default path.
  EXPECT_TRUE(CommandOnPath("sh", nullptr));
}

}  // namespace
}  // namespace velmarik
