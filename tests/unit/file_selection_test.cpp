/*
 * Checks how a database file is named, listed and opened from the console. The functions for
 * cleaned names, listing entries and patterns are tested by tables; ListDirectory and
 * ChangeDatabaseFile then run on a headless console inside a temporary directory. Results are read
 * from screen rows, from the directory and from the error number ErrorOf returns. Expected listing
 * rows are built with ListingEntry in the order readdir gives, so the layout of an entry rests on
 * its own table.
 */
#include "db/file_selection.hpp"

#include <dirent.h>
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "citation_files.hpp"
#include "console/program_stop.hpp"
#include "test_support.hpp"

namespace velmarik {
namespace {

using testing::ErrorOf;
using testing::kNobody;

using testing::CurrentDirectory;
using testing::HeadlessConsole;
using testing::ReadBytes;
using testing::TemporaryDirectory;
using testing::WriteBytes;


// Only trailing blanks go, because leading ones belong to entries such as the one for the
// directory itself.
std::string Trim(std::string text) {
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

// The listed names of a directory in the order the file system gives them.
std::vector<std::string> VisibleNames(const std::filesystem::path& directory) {
  std::vector<std::string> names;
  DIR* listing = opendir(directory.c_str());
  while (dirent* entry = readdir(listing)) {
    // The name is copied because the next readdir call may overwrite the entry.
    std::string name = entry->d_name;
    // Dot files are hidden but the directory and its parent are listed, so an empty directory
    // yields two names.
    if (name[0] != '.' || name == "." || name == "..") names.push_back(name);
  }
  closedir(listing);
  return names;
}

// The row the listing prints for `names`, each an entry of 18 columns.
std::string EntryRow(const std::vector<std::string>& names, const std::set<std::string>& directories) {
  std::string row;
  for (const auto& name : names) row += ListingEntry(name, directories.count(name) != 0);
  // Row() drops the blanks at the end of a screen row, so the expected row has to lose them too.
  return Trim(row);
}

// Unlike VisibleNames this includes hidden files and, as directory_iterator skips them, leaves out
// . and .., so a test can name exactly what it expects on disk. The set makes the order
// irrelevant.
std::set<std::string> Entries(const std::filesystem::path& directory) {
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(directory))
    names.insert(entry.path().filename().string());
  return names;
}

// " <digits> Bytes free".
bool IsFreeSpaceLine(const std::string& row) {
  std::string text = Trim(row);
  const std::string tail = " Bytes free";
  // The shortest row that passes has 13 characters: a blank, one digit and the tail of 11.
  // Checking this first also keeps the subtraction below from wrapping round.
  if (text.size() < 2 + tail.size() || text[0] != ' ') return false;
  if (text.compare(text.size() - tail.size(), tail.size(), tail) != 0) return false;
  for (std::size_t i = 1; i < text.size() - tail.size(); ++i) {
    // Without the cast a byte above 7F could be a negative char, for which isdigit is undefined.
    if (!std::isdigit(static_cast<unsigned char>(text[i]))) return false;
  }
  return true;
}

// Only blanks are cut from the ends. A tab stops the cutting, so the blank before the last tab
// survives, and the byte 82 is not raised to another letter.
TEST(FileSelection, CleanedNames) {
  struct Case {
    const char* answer;
    const char* cleaned;
  } cases[] = {{"data.dat", "DATA.DAT"},     {"  a b  ", "A B"},       {"   ", ""},
               {"\tx \t", "\tX \t"},         {"caf\x82.z", "CAF\x82.Z"}, {"Velmarik", "VELMARIK"},
               {"sub/file-1", "SUB/FILE-1"}, {"{~}", "{~}"}};
  for (const auto& c : cases) EXPECT_EQ(CleanedFileName(c.answer), c.cleaned) << c.answer;
}

// An entry is 8 columns of name, 4 of extension with its dot, and 6 for the directory mark or
// blanks. The split is at the first dot, so a.b.c has the extension .b.c. A longer name keeps 7
// characters and a ~, while a longer extension is cut without a mark: report.json shows .jso.
TEST(FileSelection, ListingEntries) {
  struct Case {
    const char* name;
    bool directory;
    const char* entry;
  } cases[] = {
      {"Velmarik", false, "Velmarik          "},
      {"DATA.DAT", false, "DATA    .DAT      "},
      {".", true, "        .   <DIR> "},
      {"..", true, "        ..  <DIR> "},
      {"SUB", true, "SUB         <DIR> "},
      {"x.", false, "x       .         "},
      {"a.b.c", false, "a       .b.c      "},
      {"citations-2026.dat", false, "citatio~.dat      "},
      {"123456789", false, "1234567~          "},
      {"12345678", false, "12345678          "},
      {"report.json", false, "report  .jso      "},
      {"archive.tar.gz", true, "archive .tar<DIR> "},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ListingEntry(c.name, c.directory), c.entry) << c.name;
    EXPECT_EQ(ListingEntry(c.name, c.directory).size(), 18u) << c.name;
  }
}

// A pattern ending in .* also takes a name without a dot, as D?TA.* does with DATA. A ? needs
// exactly one character, which is why DTA fails. Letter case is ignored for ASCII, but the bytes
// 90 and 82 stay different.
TEST(FileSelection, FilePatterns) {
  struct Case {
    const char* pattern;
    const char* name;
    bool matches;
  } cases[] = {
      {"*.*", "Velmarik", true}, {"*.*", "DATA.DAT", true}, {"*.*", ".", true},
      {"*.*", "..", true},       {"*", "a.b", true},        {"*.DAT", "data.dat", true},
      {"*.DAT", "data.da", false}, {"D?TA.*", "DATA", true}, {"D?TA.*", "DTA", false},
      {"*.xyz", "a.xyzw", false}, {"a*b*c", "aXbYbZc", true}, {"a*b*c", "aXbYbZ", false},
      {"VELMARIK", "Velmarik", true}, {"caf\x90", "caf\x82", false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(MatchesFilePattern(c.pattern, c.name), c.matches) << c.pattern << " " << c.name;
}

class ListDirectoryTest : public ::testing::Test {
 protected:
  ListDirectoryTest() : here_(directory_.Path()) {}
  TextScreen& Screen() { return headless_.console.Screen(); }
  std::string Row(int row) { return Trim(testing::RowText(Screen(), row)); }
  // The current directory as the heading shows it, links resolved.
  std::string Heading() { return std::filesystem::canonical(directory_.Path()).string(); }

  // The order of these members matters: here_ is built from the path of directory_, so directory_
  // must come first.
  TemporaryDirectory directory_;
  CurrentDirectory here_;
  HeadlessConsole headless_;
};

TEST_F(ListDirectoryTest, FourEntriesFillOneLineThenAnEmptyLine) {
  WriteBytes("Velmarik", "");
  WriteBytes("DATA.DAT", "x");
  auto names = VisibleNames(".");
  // Two files with . and .. make four names, exactly one full line.
  ASSERT_EQ(names.size(), 4u);
  ListDirectory(headless_.console, "*.*");
  EXPECT_EQ(Row(1), Heading());
  EXPECT_EQ(Row(2), EntryRow(names, {".", ".."}));
  EXPECT_EQ(Row(3), "");
  EXPECT_TRUE(IsFreeSpaceLine(testing::RowText(Screen(), 4))) << Row(4);
  EXPECT_EQ(Screen().CursorRow(), 5);
  EXPECT_EQ(Screen().CursorColumn(), 1);
}

TEST_F(ListDirectoryTest, FiveEntriesMakeALineOfFourAndALineOfOne) {
  for (const char* name : {"A", "B.TXT", "C.D"}) WriteBytes(name, "");
  auto names = VisibleNames(".");
  ASSERT_EQ(names.size(), 5u);
  ListDirectory(headless_.console, "*.*");
  EXPECT_EQ(Row(2), EntryRow({names.begin(), names.begin() + 4}, {".", ".."}));
  EXPECT_EQ(Row(3), EntryRow({names[4]}, {".", ".."}));
  // The free space follows the part-filled line directly; the empty row appears in the test above,
  // where the last line is full.
  EXPECT_TRUE(IsFreeSpaceLine(testing::RowText(Screen(), 4))) << Row(4);
  // The entries stand at columns 1, 19, 37 and 55.
  std::string row = testing::RowText(Screen(), 2);
  // No file made here starts with a dot, so a leading dot is enough to tell the two directories.
  for (int i = 0; i < 4; ++i) EXPECT_EQ(row.substr(18 * i, 18), ListingEntry(names[i], names[i][0] == '.'));
}

TEST_F(ListDirectoryTest, HiddenEntriesAreLeftOutAndDirectoriesMarked) {
  WriteBytes(".hidden", "");
  std::filesystem::create_directory(".config");
  std::filesystem::create_directory("ARCHIVE");
  std::filesystem::create_directory_symlink("ARCHIVE", "LINKED");
  WriteBytes("NOTES", "");
  auto names = VisibleNames(".");
  // Of the seven names, .hidden and .config drop out.
  ASSERT_EQ(names.size(), 5u);
  ListDirectory(headless_.console, "*.*");
  // The file system's order decides which entry spills onto the second row, so both rows are
  // searched as one.
  std::string listing = testing::RowText(Screen(), 2) + testing::RowText(Screen(), 3);
  EXPECT_EQ(listing.find("hidden"), std::string::npos);
  EXPECT_EQ(listing.find("config"), std::string::npos);
  EXPECT_NE(listing.find("ARCHIVE     <DIR> "), std::string::npos);
  // A link to a directory carries the mark as well, so the kind is taken from its target.
  EXPECT_NE(listing.find("LINKED      <DIR> "), std::string::npos);
  EXPECT_NE(listing.find("NOTES             "), std::string::npos);
  EXPECT_NE(listing.find("        .   <DIR> "), std::string::npos);
  EXPECT_NE(listing.find("        ..  <DIR> "), std::string::npos);
}

TEST_F(ListDirectoryTest, ControlCodesInANameAreShownAsGlyphsAndKeepTheGrid) {
  WriteBytes("a\nb\ac", "");
  WriteBytes("\x0C", "");
  auto names = VisibleNames(".");
  ASSERT_EQ(names.size(), 4u);
  ListDirectory(headless_.console, "*.*");
  // This holds only if each control code fills one cell and moves nothing; an obeyed line feed
  // would split the row.
  EXPECT_EQ(Row(2), EntryRow(names, {".", ".."}));
  EXPECT_TRUE(IsFreeSpaceLine(testing::RowText(Screen(), 4))) << Row(4);
}

TEST_F(ListDirectoryTest, NoMatchingEntryStopsWith53AfterTheHeading) {
  WriteBytes("Velmarik", "");
  // Neither . nor .. matches this pattern, so not even they keep the listing from being empty.
  EXPECT_EQ(ErrorOf([&] { ListDirectory(headless_.console, "*.xyz"); }), 53);
  EXPECT_EQ(Row(1), Heading());
  EXPECT_EQ(Row(2), "");
  EXPECT_EQ(Screen().CursorRow(), 2);
}

TEST_F(ListDirectoryTest, RemovedCurrentDirectoryHasNoEntries) {
  std::filesystem::create_directory("gone");
  CurrentDirectory inside(directory_.Path() / "gone");
  // Linux lets a process stay in a removed directory, but reading it gives no entries, not even .
  // and .., so the result is the same 53 as for a pattern without a match.
  ASSERT_EQ(rmdir((directory_.Path() / "gone").c_str()), 0);
  EXPECT_EQ(ErrorOf([&] { ListDirectory(headless_.console, "*.*"); }), 53);
}

TEST_F(ListDirectoryTest, PatternMayNameAnotherDirectory) {
  std::filesystem::create_directory("sub");
  WriteBytes("sub/ONE.DAT", "");
  WriteBytes("sub/TWO.TXT", "");
  // The part before the slash picks the directory and the heading; the rest is matched against its
  // names, which leaves out TWO.TXT, . and .. here.
  ListDirectory(headless_.console, "sub/*.DAT");
  EXPECT_EQ(Row(1), Heading() + "/sub");
  EXPECT_EQ(Row(2), "ONE     .DAT");
  EXPECT_TRUE(IsFreeSpaceLine(testing::RowText(Screen(), 3))) << Row(3);
}

TEST_F(ListDirectoryTest, MissingDirectoryInThePatternStopsWith76) {
  // A missing directory is told apart from an existing one without a match, which gives 53.
  EXPECT_EQ(ErrorOf([&] { ListDirectory(headless_.console, "missing/*.*"); }), 76);
}

class ChangeDatabaseFileTest : public ::testing::Test {
 protected:
  // The read-only test gives up root in a child process. The child must still get into this
  // directory, so that the refusal comes from the mode of the file itself.
  ChangeDatabaseFileTest() : here_(directory_.Path()) { chmod(directory_.Path().c_str(), 0777); }
  TextScreen& Screen() { return headless_.console.Screen(); }
  std::string Row(int row) { return Trim(testing::RowText(Screen(), row)); }
  // Answers the question with `typed` and returns the error it stops with, or 0.
  int Answer(const char* typed) {
    // The keys are queued first, because the call below returns only after the question has been
    // answered.
    headless_.Type(typed);
    return ErrorOf([&] { ChangeDatabaseFile(headless_.console, name_); });
  }

  TemporaryDirectory directory_;
  CurrentDirectory here_;
  HeadlessConsole headless_;
  // No answer in these tests selects this name, so a test can see that it was replaced.
  std::string name_ = "OTHER";
};

TEST_F(ChangeDatabaseFileTest, ScreenOfTheOperation) {
  ASSERT_EQ(Answer("data.dat\r"), 0);
  EXPECT_EQ(Row(25), "Specify new parking database filename...");
  EXPECT_EQ(Row(5), "");
  EXPECT_EQ(Row(6), "Use this option create a new parking database file or open an existing one.");
  EXPECT_EQ(Row(7), "");
  EXPECT_EQ(Row(8), "The current directory contains the following files:");
  EXPECT_EQ(Row(9), "");
  EXPECT_EQ(Row(10), std::filesystem::canonical(directory_.Path()).string());
  // The directory was empty when it was listed: only itself and its parent.
  EXPECT_NE(Row(11).find("        .   <DIR> "), std::string::npos);
  EXPECT_NE(Row(11).find("        ..  <DIR>"), std::string::npos);
  // Two entries take 36 columns, and Row() trims the one blank after the last mark.
  EXPECT_EQ(Row(11).size(), 36u - 1);
  EXPECT_TRUE(IsFreeSpaceLine(testing::RowText(Screen(), 12))) << Row(12);
  EXPECT_EQ(Row(13), "");
  EXPECT_EQ(Row(14), "What parking data file would you like to work with?");
  EXPECT_EQ(Row(15), "(Press Enter for default database file Velmarik)");
  EXPECT_EQ(Row(16), "");
  // The echo keeps the letters as typed; the upper case shows in the selected name.
  EXPECT_EQ(Row(17), "Filename:  data.dat");
  EXPECT_EQ(Screen().CursorRow(), 18);
  EXPECT_EQ(Screen().ScrollTop(), 5);
  EXPECT_EQ(Screen().ScrollBottom(), 23);
  EXPECT_EQ(Screen().Foreground(), 7);
}

TEST_F(ChangeDatabaseFileTest, AnswersAndTheFilesTheySelect) {
  struct Case {
    const char* typed;
    const char* name;
  } cases[] = {{"\r", "Velmarik"},
               {"data.dat\r", "DATA.DAT"},
               {"\"  quoted name \"\r", "QUOTED NAME"},
               {"  spaced  \r", "SPACED"}};
  for (const auto& c : cases) {
    // Without the reset, a name left by the previous case could pass for the result of this one.
    name_ = "OTHER";
    EXPECT_EQ(Answer(c.typed), 0) << c.typed;
    EXPECT_EQ(name_, c.name);
    // This has to stop the test, since file_size throws for a file that does not exist.
    ASSERT_TRUE(std::filesystem::is_regular_file(c.name)) << c.name;
    EXPECT_EQ(std::filesystem::file_size(c.name), 0u);
  }
  EXPECT_EQ(Entries("."), (std::set<std::string>{"Velmarik", "DATA.DAT", "QUOTED NAME", "SPACED"}));
}

TEST_F(ChangeDatabaseFileTest, ExistingFileIsUsedUnchanged) {
  std::string contents = std::string(118 * 2, 'R') + "tail\x1A";
  WriteBytes("Velmarik", contents);
  ASSERT_EQ(Answer("velmarik\r"), 0);
  // The name comes back in upper case, yet the file in mixed case is the one used. A lookup that
  // minded case would leave a second file, VELMARIK, beside it.
  EXPECT_EQ(name_, "VELMARIK");
  EXPECT_EQ(ReadBytes("Velmarik"), contents);
  EXPECT_EQ(Entries("."), std::set<std::string>{"Velmarik"});
}

TEST_F(ChangeDatabaseFileTest, RefusedNamesStopAndCreateNothing) {
  WriteBytes("KEEP", "kept");
  struct Case {
    const char* typed;
    int error;
  } cases[] = {{"a*b\r", 64}, {"missing/data\r", 76}, {"\"   \"\r", 52}, {"what?\r", 64},
               // A comma is kept inside quotes but is no character of a file name.
               {"\"a,b\"\r", 64}};
  // Quoted blanks differ from Enter alone: they clean to an empty name and stop with 52 instead of
  // selecting the default.
  for (const auto& c : cases) EXPECT_EQ(Answer(c.typed), c.error) << c.typed;
  EXPECT_EQ(Entries("."), std::set<std::string>{"KEEP"});
  EXPECT_EQ(ReadBytes("KEEP"), "kept");
}

TEST_F(ChangeDatabaseFileTest, ReadOnlyFileIsRefusedWith75) {
  WriteBytes("LOCKED", "kept");
  chmod("LOCKED", 0444);
  // Run as an ordinary user, since permissions do not bind root.
  pid_t child = fork();
  if (child == 0) {
    // The groups and the group id must change before the user id, since setuid takes away the
    // right to change them. A run that is not root skips this.
    if (geteuid() == 0 && (setgroups(0, nullptr) != 0 || setgid(kNobody) != 0 || setuid(kNobody) != 0))
      _exit(250);
    HeadlessConsole headless;
    headless.Type("locked\r");
    std::string name;
    // The error number travels as the exit status. _exit runs no destructors, so the child leaves
    // the fixture's directory to the parent.
    _exit(ErrorOf([&] { ChangeDatabaseFile(headless.console, name); }));
  }
  int status = 0;
  waitpid(child, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 75);
  EXPECT_EQ(ReadBytes("LOCKED"), "kept");
  EXPECT_EQ(Entries("."), std::set<std::string>{"LOCKED"});
}

TEST_F(ChangeDatabaseFileTest, LongListingScrollsThroughTheArea) {
  // With . and .. there are 102 entries, which need 26 lines of four, more than the 19 rows from 5
  // to 23.
  for (int i = 0; i < 100; ++i) WriteBytes("F" + std::to_string(i), "");
  ASSERT_EQ(Answer("\r"), 0);
  EXPECT_GT(Screen().ScrollCount(), 0u);
  // Row 25 lies below the scrolling area, so the heading stays while the listing moves.
  EXPECT_EQ(Row(25), "Specify new parking database filename...");
  EXPECT_EQ(Row(22), "Filename:");
  EXPECT_EQ(name_, "Velmarik");
}

}  // namespace
}  // namespace velmarik
