#include "ops/search.hpp"

#include <algorithm>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "console/program_stop.hpp"
#include "tests/unit/citation_files.hpp"
#include "tests/unit/test_support.hpp"

namespace velmarik {
namespace {

using testing::BlankRecord;
using testing::RecordBytes;
using testing::RowWith;
using testing::SetField;
using testing::WriteBytes;

// The match rule, through the search itself: a seven-byte field is a plate, a
// fifteen-byte one a last name, each the only citation of its file.
TEST(SearchMatch, WholeFieldUpperCasedInAToZOnly) {
  struct Case {
    std::string field;
    std::string text;
    bool matches;
  } cases[] = {
      {"AB1234 ", "12", true},
      {"AB1234 ", "ab1234", true},
      {"AB1234 ", "AB1234 ", true},          // the whole field, its pad blank included
      {"AB1234 ", "4 ", true},               // a text can reach into the padding
      {"AB1234 ", "AB1234  ", false},        // longer than the field
      {"AB1234 ", "B1235", false},
      {"JOHNSON        ", "son", true},
      {"Sonders        ", "son", true},
      {"SMITH          ", "smith ", true},
      {"Smith          ", "SMITH ", true},
      {"Smithers       ", "smith ", false},
      {"Smithers       ", "smith", true},
      {"ABCDEFGHIJKLMNO", "abcdefghijklmnop", false},
      {"ABCDEFGHIJKLMNO", "mno", true},
      {"       ", "", true},                  // the empty text matches every field
      {"\x81" "BER   ", "\x81", true},         // codes above 127 compare as they are
      {"\x9a" "BER   ", "\x81", false},
      {"[X]    ", "{x}", false},              // only a to z change case
      {"@      ", "`", false},
  };
  for (const Case& c : cases) {
    testing::TemporaryDirectory directory;
    testing::CurrentDirectory current(directory.Path());
    CitationRecord record = BlankRecord(1, 12.5F);
    const bool plate = c.field.size() == sizeof record.LIC;
    ASSERT_TRUE(plate || c.field.size() == sizeof record.LastName) << c.field;
    std::memcpy(plate ? record.LIC : record.LastName, c.field.data(), c.field.size());
    WriteBytes(directory.File("Velmarik"), RecordBytes(record));
    testing::HeadlessConsole headless;
    // Quoted, so that the text keeps its blanks.
    headless.Type((std::string(plate ? "1\r" : "2\r") + "\"" + c.text + "\"\r\r").c_str());
    SearchCitations(headless.console, "Velmarik");
    const std::string screen = testing::Dump(headless.console.Screen());
    EXPECT_EQ(screen.find("not found") == std::string::npos, c.matches)
        << "'" << c.field << "' / '" << c.text << "'\n" << screen;
  }
}

CitationRecord Citation(float number, const char* plate, const char* last_name) {
  CitationRecord record = BlankRecord(number, 12.5F);
  SetField(record.LIC, plate);
  SetField(record.LastName, last_name);
  SetField(record.FirstName, "PAT");
  return record;
}

class SearchTest : public ::testing::Test {
 protected:
  void WriteFile(const std::vector<CitationRecord>& records) {
    std::string bytes;
    for (const CitationRecord& record : records) bytes += RecordBytes(record);
    WriteBytes(directory_.File("Velmarik"), bytes);
  }
  // Runs the search on "Velmarik" with the keys typed in advance; returns the ending
  // when the program stopped.
  std::optional<ProgramStop> Run(const std::string& keys) {
    headless_.Type(keys.c_str());
    try {
      SearchCitations(headless_.console, "Velmarik");
    } catch (const ProgramStop& stop) {
      return stop;
    }
    return std::nullopt;
  }
  TextScreen& Screen() { return headless_.console.Screen(); }

  testing::TemporaryDirectory directory_;
  testing::CurrentDirectory current_{directory_.Path()};
  testing::HeadlessConsole headless_;
};

// With one category answer, the results start on row 18 of the area 5 to 23; what
// they push off the bottom scrolls the area up.
TEST_F(SearchTest, MatchesAreShownInFileOrderAndOthersPrintNothing) {
  const std::vector<CitationRecord> file = {
      Citation(1, "XY9999", "JOHNSON"), Citation(2, "AB1234", "SMITH"),
      Citation(3, "QQ0000", "Smithers"), Citation(4, "ZZ1200", "Sonders"),
      Citation(5, "ab77", "Smith")};
  struct Case {
    const char* keys;
    std::vector<int> found;  // citation numbers
    int lines_per_match;
  } cases[] = {
      {"1\r12\r", {2, 4}, 8},
      {"1\rab\r", {2, 5}, 8},
      {"1\r\"34 \"\r", {2}, 8},  // the plate's pad blank is part of the field
      {"2\rson\r", {1, 4}, 7},
      {"2\r\"smith \"\r", {2, 5}, 7},
      {"2\rsmith\r", {2, 3, 5}, 7},
      {"1\r\r", {1, 2, 3, 4, 5}, 8},
  };
  for (const Case& c : cases) {
    testing::TemporaryDirectory directory;
    testing::CurrentDirectory current(directory.Path());
    testing::HeadlessConsole headless;
    std::string bytes;
    for (const CitationRecord& record : file) bytes += RecordBytes(record);
    WriteBytes(directory.File("Velmarik"), bytes);
    headless.Type((std::string(c.keys) + "\r").c_str());
    SearchCitations(headless.console, "Velmarik");
    TextScreen& screen = headless.console.Screen();

    const int lines = c.lines_per_match * static_cast<int>(c.found.size());
    const int first = std::min(23, 18 + lines) - lines;
    if (first - 2 >= 5) {
      EXPECT_EQ(testing::RowText(screen, first - 2), RowWith({{1, "Search results:"}})) << c.keys;
    }
    for (std::size_t i = 0; i < c.found.size(); ++i) {
      const int row = first + static_cast<int>(i) * c.lines_per_match;
      if (row < 5) continue;  // scrolled away
      EXPECT_EQ(testing::RowText(screen, row),
                RowWith({{1, "Citation number:    " + std::to_string(c.found[i]) + " "}}))
          << c.keys << " match " << i;
      EXPECT_EQ(screen.CellAt(row, 1).colour, 2) << c.keys;
      EXPECT_EQ(testing::RowText(screen, row + 2).substr(0, 13), "Violator   : ") << c.keys;
    }
    const int last_line = first + lines - 1;
    if (c.lines_per_match == 8) {
      EXPECT_EQ(testing::RowText(screen, last_line), RowWith({{1, "Amount received: $ 12.5 "}})) << c.keys;
    } else {
      EXPECT_EQ(testing::RowText(screen, last_line).substr(0, 24), "License Number     :LIC/") << c.keys;
    }
    EXPECT_EQ(testing::Dump(screen).find("not found"), std::string::npos) << c.keys;
  }
}

TEST_F(SearchTest, NothingFoundShowsTheTextAsTypedInRed) {
  struct Case {
    const char* name;
    bool with_records;
    const char* keys;
    std::string line;
    int red_columns;
  } cases[] = {
      {"name", true, "2\rzZ\r", "zZ not found in Velmarik database", 2},
      {"long plate", true, "1\r\"AB1234  \"\r", "AB1234   not found in Velmarik database", 8},
      {"long name", true, "2\rSMITHSMITHSMITHS\r",
       "SMITHSMITHSMITHS not found in Velmarik database", 16},
      {"empty file", false, "1\r\r", " not found in Velmarik database", 0},
  };
  for (const Case& c : cases) {
    testing::TemporaryDirectory directory;
    testing::CurrentDirectory current(directory.Path());
    testing::HeadlessConsole headless;
    if (c.with_records) {
      WriteBytes(directory.File("Velmarik"), RecordBytes(Citation(1, "AB1234", "SMITH")) +
                                                 RecordBytes(Citation(2, "AB1234", "SMITHERS")));
    }
    headless.Type((std::string(c.keys) + "\r").c_str());
    SearchCitations(headless.console, "Velmarik");
    TextScreen& screen = headless.console.Screen();
    EXPECT_EQ(testing::RowText(screen, 18), RowWith({{1, c.line}})) << c.name;
    for (int column = 1; column <= static_cast<int>(c.line.size()); ++column) {
      EXPECT_EQ(screen.CellAt(18, column).colour, column <= c.red_columns ? 4 : 7)
          << c.name << " column " << column;
    }
    EXPECT_EQ(screen.Foreground(), 7) << c.name;
  }
}

TEST_F(SearchTest, CategoryIsAskedAgainUntilItIsOneOrTwo) {
  ASSERT_FALSE(Run("0\r3\r-1\r2\rzz\r\r"));
  EXPECT_EQ(testing::RowText(Screen(), 25), RowWith({{1, "Press Enter to return to main menu..."}}));
  EXPECT_EQ(testing::RowText(Screen(), 5), RowWith({}));
  EXPECT_EQ(testing::RowText(Screen(), 6), RowWith({{1, "Select a search category:"}}));
  EXPECT_EQ(testing::RowText(Screen(), 8), RowWith({{1, "  1) Search for LICENSE PLATE"}}));
  EXPECT_EQ(testing::RowText(Screen(), 9), RowWith({{1, "  2) Search for NAME"}}));
  EXPECT_EQ(testing::RowText(Screen(), 11), RowWith({}));
  EXPECT_EQ(testing::RowText(Screen(), 12), RowWith({{1, "Category (1-2):  0"}}));
  EXPECT_EQ(testing::RowText(Screen(), 13), RowWith({{1, "Category (1-2):  3"}}));
  EXPECT_EQ(testing::RowText(Screen(), 14), RowWith({{1, "Category (1-2):  -1"}}));
  EXPECT_EQ(testing::RowText(Screen(), 15), RowWith({{1, "Category (1-2):  2"}}));
  EXPECT_EQ(testing::RowText(Screen(), 17), RowWith({{1, "Enter string to be searched for:  zz"}}));
  EXPECT_EQ(testing::RowText(Screen(), 19), RowWith({{1, "Search results:"}}));
  EXPECT_EQ(testing::RowText(Screen(), 21), RowWith({{1, "zz not found in Velmarik database"}}));
}

TEST_F(SearchTest, EndsWithThePromptOnRowTwentyFiveAndNoScroll) {
  WriteFile({Citation(1, "AB1234", "SMITH")});
  Screen().MoveCursor(24, 1);
  Screen().PrintString("frame rule", ItemEnd::Stay);
  ASSERT_FALSE(Run("1\rAB\r\r"));
  // The prompt covers the hint entirely and Enter leaves the cursor on its row.
  EXPECT_EQ(testing::RowText(Screen(), 25), RowWith({{1, "Press Enter to return to main menu..."}}));
  EXPECT_EQ(testing::RowText(Screen(), 24), RowWith({{1, "frame rule"}}));
  EXPECT_EQ(Screen().CursorRow(), 25);
  EXPECT_EQ(Screen().CursorColumn(), 38);
  EXPECT_EQ(Screen().ScrollTop(), 1);
  EXPECT_EQ(Screen().ScrollBottom(), 25);
  EXPECT_EQ(Screen().Foreground(), 7);
  EXPECT_EQ(headless_.keys.Remaining(), 0u);
}

}  // namespace
}  // namespace velmarik
