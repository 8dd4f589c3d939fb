// The citation operations through the menu: a citation typed into the form, then seen
// in the viewer, found by the search, printed, and kept per database file.
#include <gtest/gtest.h>

#include <filesystem>
#include <initializer_list>
#include <utility>

#include "citation_file.hpp"
#include "program_session.hpp"

namespace velmarik::e2e {
namespace {

// A row as the screen shows it: texts placed at their columns, trailing blanks trimmed.
std::string PlacedRow(std::initializer_list<std::pair<int, std::string>> pieces) {
  std::string row(80, ' ');
  for (const auto& [column, text] : pieces) row.replace(static_cast<std::size_t>(column - 1), text.size(), text);
  while (!row.empty() && row.back() == ' ') row.pop_back();
  return row;
}

bool IsValidUtf8(const std::string& bytes) {
  for (std::size_t i = 0; i < bytes.size();) {
    const auto lead = static_cast<unsigned char>(bytes[i]);
    const std::size_t length = lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xE ? 3 : (lead >> 3) == 0x1E ? 4 : 0;
    if (length == 0 || i + length > bytes.size()) return false;
    for (std::size_t k = 1; k < length; ++k) {
      if ((static_cast<unsigned char>(bytes[i + k]) & 0xC0) != 0x80) return false;
    }
    i += length;
  }
  return true;
}

struct FormEntry {
  int row;
  int column;
  std::string label;
  std::string typed;  // As typed; Caps Lock turns the small letters into capitals.
};

// One citation as it is typed into the form, entry by entry.
const FormEntry kForm[] = {
    {8, 1, "1) LIC/", "ab1234"},
    {8, 20, "2) LIS/", "ca"},
    {8, 40, "3) LIY/", "24"},
    {8, 60, "4) VYR/", "19"},
    {10, 1, "5) VMA/", "ford"},
    {10, 20, "6) VMO/", "escp"},
    {10, 40, "7) VCO/", "red"},
    {12, 1, "8) Last Name /", "johnson"},
    {12, 35, "9) First Name/", "mary"},
    {14, 1, "10) Address/", "12 elm street"},
    {16, 1, "11) City/", "springfield"},
    {16, 36, "12) State/", "il"},
    {16, 50, "13) ZIP/", "62701"},
    {18, 1, "14) Amount received:      ", "15.5"},
    {20, 1, "15) citation number:", "1001"},
    {22, 1, "16) Exit (y/n) ?", "y"},
};

StoredCitation TypedCitation() {
  StoredCitation c;
  c.lic = "AB1234";
  c.lis = "CA";
  c.liy = "24";
  c.vyr = "19";
  c.vma = "FORD";
  c.vmo = "ESCP";
  c.vco = "RED";
  c.last_name = "JOHNSON";
  c.first_name = "MARY";
  c.address = "12 ELM STREET";
  c.city = "SPRINGFIELD";
  c.state = "IL";
  c.zip = "62701";
  c.amount_received = 15.5f;
  c.citation_number = 1001;
  return c;
}

class CitationOperations : public ::testing::Test {
 protected:
  ProgramSession session;
  TerminalHarness& terminal = session.terminal;

  // Fills the form once, checking the label colours on the way, and waits for the menu.
  void AddTheCitation() {
    session.Choose(1);
    ASSERT_TRUE(terminal.WaitForTextAt(3, 47, "ADD   "));
    ASSERT_TRUE(terminal.WaitForTextAt(25, 1, "Enter parking data...."));
    ASSERT_TRUE(terminal.WaitForTextAt(6, 1, "Enter new parking citation information (without commas)"));
    for (const FormEntry& entry : kForm) {
      const int label_length = static_cast<int>(entry.label.size());
      // The label being filled in is bright white, with the cursor behind it. The form's
      // first drawing, in grey, may pass the same place on its way.
      ASSERT_TRUE(terminal.WaitUntil(
          [&] {
            return terminal.CursorPosition() == std::pair(entry.row, entry.column + label_length) &&
                   terminal.CellColour(entry.row, entry.column) == 15;
          },
          TerminalHarness::kDefaultTimeout, "the bright label " + entry.label + " with the cursor behind it"));
      ASSERT_EQ(terminal.TextAt(entry.row, entry.column, label_length), entry.label);
      for (int column = entry.column; column < entry.column + label_length; ++column) {
        if (terminal.CellCodePoint(entry.row, column) != U' ') {
          EXPECT_EQ(terminal.CellColour(entry.row, column), 15) << entry.label;
        }
      }
      terminal.Type(entry.typed + "\r");
      // After the exit answer the operation ends and the menu follows.
      if (&entry == &kForm[std::size(kForm) - 1]) break;
      // Once filled in, the label is grey again while the typed text stays bright.
      ASSERT_TRUE(terminal.WaitUntil([&] { return terminal.CellColour(entry.row, entry.column) == 7; },
                                     TerminalHarness::kDefaultTimeout, "label colour 7 after " + entry.label));
      EXPECT_EQ(terminal.CellColour(entry.row, entry.column + label_length), 15) << entry.label;
    }
    ASSERT_TRUE(session.WaitForMenu());
  }
};

TEST_F(CitationOperations, AddWritesOneRecordWithTheTypedFields) {
  ASSERT_TRUE(session.StartAtMenu());
  AddTheCitation();
  EXPECT_EQ(session.directory.ReadFile("Velmarik"), RecordBytes(TypedCitation()));
  EXPECT_TRUE(session.Quit());
}

TEST_F(CitationOperations, ViewShowsTheAddedCitation) {
  ASSERT_TRUE(session.StartAtMenu());
  AddTheCitation();
  session.Choose(2);
  ASSERT_TRUE(terminal.WaitForTextAt(3, 47, "VIEW  "));
  // The Enter of the choice itself puts the cursor on row 17 for a moment; the
  // amount line tells that the record is shown.
  ASSERT_TRUE(terminal.WaitForTextAt(16, 1, "Amount received: $"));
  ASSERT_TRUE(terminal.WaitForCursor(17, 1));
  EXPECT_EQ(terminal.RowTextTrimmed(25), "Press Enter to continue...");
  EXPECT_EQ(terminal.RowTextTrimmed(5), "");
  EXPECT_EQ(terminal.RowTextTrimmed(7), "This option lets you view your parking data base one record at at time.");
  EXPECT_EQ(terminal.RowTextTrimmed(9), "Citation number:    1001");
  EXPECT_EQ(terminal.CellColour(9, 1), 2);
  EXPECT_EQ(terminal.RowTextTrimmed(10), "");
  EXPECT_EQ(terminal.RowTextTrimmed(11), "Violator   : JOHNSON,MARY");
  EXPECT_EQ(terminal.RowTextTrimmed(12), "address    : 12 ELM STREET");
  EXPECT_EQ(terminal.RowTextTrimmed(13), "City, State: SPRINGFIELD,IL");
  EXPECT_EQ(terminal.RowTextTrimmed(14),
            PlacedRow({{1, "Vehicle information:"}, {21, "19"}, {29, "FORD"}, {43, "ESCP"}, {57, "RED"}}));
  EXPECT_EQ(terminal.RowTextTrimmed(15), PlacedRow({{1, "License Number     :LIC/AB1234"},
                                                    {43, "LIS/CA"},
                                                    {57, "LIY/24"}}));
  EXPECT_EQ(terminal.RowTextTrimmed(16), "Amount received: $ 15.5");
  EXPECT_EQ(terminal.CellColour(11, 1), 7);
  terminal.Type("\r");
  ASSERT_TRUE(terminal.WaitForTextAt(18, 1, "** End of file reached **"));
  ASSERT_TRUE(terminal.WaitForCursor(19, 1));
  terminal.Type("\r");
  ASSERT_TRUE(session.WaitForMenu());
  EXPECT_TRUE(session.Quit());
}

TEST_F(CitationOperations, TheWholeFormTypedAheadIsTakenInOrder) {
  ASSERT_TRUE(session.StartAtMenu());
  std::string keys = "1\r";
  for (const FormEntry& entry : kForm) keys += entry.typed + "\r";
  keys += "7\r";
  // Everything at once, before the program has drawn anything of the form.
  terminal.Type(keys);
  ASSERT_EQ(terminal.WaitForExit(), 0);
  EXPECT_EQ(session.directory.ReadFile("Velmarik"), RecordBytes(TypedCitation()));
}

TEST_F(CitationOperations, ViewScrollsTheSecondRecordIntoItsArea) {
  StoredCitation second = TypedCitation();
  second.last_name = "SMITH";
  second.citation_number = 1002;
  session.directory.WriteFile("Velmarik", RecordBytes(TypedCitation()) + RecordBytes(second));
  ASSERT_TRUE(session.StartAtMenu());
  session.Choose(2);
  ASSERT_TRUE(terminal.WaitForTextAt(16, 1, "Amount received: $"));
  ASSERT_TRUE(terminal.WaitForCursor(17, 1));
  terminal.Type("\r");
  ASSERT_TRUE(terminal.WaitForTextAt(15, 1, "Citation number:    1002"));
  ASSERT_TRUE(terminal.WaitForCursor(23, 1));
  EXPECT_EQ(terminal.RowTextTrimmed(5), "");
  EXPECT_EQ(terminal.RowTextTrimmed(6), "Citation number:    1001");
  EXPECT_EQ(terminal.CellColour(6, 1), 2);
  EXPECT_EQ(terminal.RowTextTrimmed(17), "Violator   : SMITH,MARY");
  EXPECT_EQ(terminal.RowTextTrimmed(22), "Amount received: $ 15.5");
  EXPECT_EQ(terminal.RowTextTrimmed(23), "");
  EXPECT_EQ(terminal.RowText(4), std::string(80, '-'));
  EXPECT_EQ(terminal.RowText(24), std::string(80, '-'));
  EXPECT_EQ(terminal.RowTextTrimmed(25), "Press Enter to continue...");
  terminal.Type("\r");
  ASSERT_TRUE(terminal.WaitForTextAt(22, 1, "** End of file reached **"));
  terminal.Type("\r");
  ASSERT_TRUE(session.WaitForMenu());
  EXPECT_TRUE(session.Quit());
}

TEST_F(CitationOperations, SearchByNameFindsTheAddedCitation) {
  ASSERT_TRUE(session.StartAtMenu());
  AddTheCitation();
  session.Choose(4);
  ASSERT_TRUE(terminal.WaitForTextAt(3, 47, "SEARCH"));
  ASSERT_TRUE(terminal.WaitForTextAt(12, 1, "Category (1-2):  "));
  EXPECT_EQ(terminal.RowTextTrimmed(6), "Select a search category:");
  EXPECT_EQ(terminal.RowTextTrimmed(25), "Enter search category and content...");
  terminal.Type("2\r");
  ASSERT_TRUE(terminal.WaitForTextAt(14, 1, "Enter string to be searched for:  "));
  // Caps Lock inverts the case; the search ignores it anyway.
  terminal.Type("SON\r");
  ASSERT_TRUE(terminal.WaitForTextAt(25, 1, "Press Enter to return to main menu..."));
  const int violator_row = terminal.WaitForTextAnywhere("Violator   : JOHNSON,MARY");
  ASSERT_GT(violator_row, 0);
  EXPECT_EQ(terminal.RowTextTrimmed(violator_row - 2), "Citation number:    1001");
  EXPECT_EQ(terminal.CellColour(violator_row - 2, 1), 2);
  EXPECT_EQ(terminal.RowTextTrimmed(violator_row + 4).substr(0, 24), "License Number     :LIC/");
  // A name match shows no amount line.
  for (int row = 1; row <= 25; ++row) EXPECT_EQ(terminal.RowText(row).find("Amount received"), std::string::npos);
  terminal.Type("\r");
  ASSERT_TRUE(session.WaitForMenu());
  EXPECT_TRUE(session.Quit());
}

// Caps Lock turns each code page 437 letter with a case pair as it turns a-z, and
// leaves letters without a capital there as typed; what it stored, SEARCH finds when
// typed the same way.
TEST_F(CitationOperations, CapsLockTurnsTheCodePageLettersWithACasePairAndSearchFindsThem) {
  ASSERT_TRUE(session.StartAtMenu());
  StoredCitation expected = TypedCitation();
  std::string keys = "1\r";
  for (const FormEntry& entry : kForm) {
    std::string typed = entry.typed;
    if (entry.label == "8) Last Name /") typed = "m\xC3\xBCller";  // müller
    // ç é ä å æ ö ñ, then â and è, which have no capital in code page 437.
    if (entry.label == "9) First Name/") typed = "\xC3\xA7\xC3\xA9\xC3\xA4\xC3\xA5\xC3\xA6\xC3\xB6\xC3\xB1\xC3\xA2\xC3\xA8";
    // Ç Ü É Ä Å Æ Ö Ñ, shifted.
    if (entry.label == "10) Address/") typed = "\xC3\x87\xC3\x9C\xC3\x89\xC3\x84\xC3\x85\xC3\x86\xC3\x96\xC3\x91 street";
    keys += typed + "\r";
  }
  expected.last_name = "M\x9ALLER";
  expected.first_name = "\x80\x90\x8E\x8F\x92\x99\xA5\x83\x8A";
  expected.address = "\x87\x81\x82\x84\x86\x91\x94\xA4 STREET";
  terminal.Type(keys);
  // The menu stands until the form comes: wait for the record, then for the menu.
  ASSERT_TRUE(terminal.WaitUntil([&] { return !session.directory.ReadFile("Velmarik").empty(); },
                                 TerminalHarness::kDefaultTimeout, "the citation in the file"));
  ASSERT_TRUE(session.WaitForMenu());
  EXPECT_EQ(session.directory.ReadFile("Velmarik"), RecordBytes(expected));

  session.Choose(4);
  ASSERT_TRUE(terminal.WaitForTextAt(12, 1, "Category (1-2):  "));
  terminal.Type("2\r");
  ASSERT_TRUE(terminal.WaitForTextAt(14, 1, "Enter string to be searched for:  "));
  terminal.Type("m\xC3\xBCller\r");
  // The results may scroll the prompt up before the screen is looked at.
  EXPECT_GT(terminal.WaitForTextAnywhere("Enter string to be searched for:  M\xC3\x9CLLER"), 0);
  EXPECT_GT(terminal.WaitForTextAnywhere("Violator   : M\xC3\x9CLLER,\xC3\x87\xC3\x89\xC3\x84\xC3\x85\xC3\x86"
                                         "\xC3\x96\xC3\x91\xC3\xA2\xC3\xA8"),
            0);
  EXPECT_GT(terminal.WaitForTextAnywhere("\xC3\xA7\xC3\xBC\xC3\xA9\xC3\xA4\xC3\xA5\xC3\xA6\xC3\xB6\xC3\xB1 STREET"), 0);
  ASSERT_TRUE(terminal.WaitForTextAt(25, 1, "Press Enter to return to main menu..."));
  terminal.Type("\r");
  ASSERT_TRUE(session.WaitForMenu());
  EXPECT_TRUE(session.Quit());
}

TEST_F(CitationOperations, SearchWithoutAMatchShowsTheTextInRed) {
  session.directory.WriteFile("Velmarik", RecordBytes(TypedCitation()));
  ASSERT_TRUE(session.StartAtMenu());
  session.Choose(4);
  ASSERT_TRUE(terminal.WaitForTextAt(12, 1, "Category (1-2):  "));
  terminal.Type("1\r");
  ASSERT_TRUE(terminal.WaitForTextAt(14, 1, "Enter string to be searched for:  "));
  terminal.Type("zZ9\r");
  const int row = terminal.WaitForTextAnywhere("Zz9 not found in Velmarik database");
  ASSERT_GT(row, 0);
  EXPECT_EQ(terminal.RowTextTrimmed(row), "Zz9 not found in Velmarik database");
  for (int column = 1; column <= 3; ++column) EXPECT_EQ(terminal.CellColour(row, column), 4) << column;
  for (int column = 5; column <= 34; ++column) {
    if (terminal.CellCodePoint(row, column) != U' ') {
      EXPECT_EQ(terminal.CellColour(row, column), 7) << column;
    }
  }
  ASSERT_TRUE(terminal.WaitForTextAt(25, 1, "Press Enter to return to main menu..."));
  terminal.Type("\r");
  ASSERT_TRUE(session.WaitForMenu());
  EXPECT_TRUE(session.Quit());
}

TEST_F(CitationOperations, PrintSendsTheReportToTheConfiguredPrinter) {
  StoredCitation second = TypedCitation();
  second.last_name = "SMITH";
  second.amount_received = 20.25f;
  second.citation_number = 1002;
  session.directory.WriteFile("Velmarik", RecordBytes(TypedCitation()) + RecordBytes(second));
  ASSERT_TRUE(session.StartAtMenu());
  session.Choose(3);
  ASSERT_TRUE(terminal.WaitForTextAt(3, 47, "PRINT "));
  ASSERT_TRUE(terminal.WaitForTextAt(6, 1, "This option sends the contents of Velmarik to your printer."));
  ASSERT_TRUE(terminal.WaitForTextAt(25, 1, "Enter P to print or R to return to main menu:  "));
  terminal.Type("p\r");
  ASSERT_TRUE(session.WaitForMenu());
  EXPECT_TRUE(session.Quit());
  const std::string printed = session.directory.ReadFile("printer.out");
  EXPECT_EQ(printed.substr(0, 12), "\n\r\n\n\r\n\n\r\n\n\r\n");
  for (const char* line : {"------------------- Parking Citations --------------------\r\n",
                           "Filename:      Velmarik\r\n", "THIS WEEKS CITATIONS:\r\n",
                           "Citation number:    1001 \r\n", "Violator   : JOHNSON,MARY\r\n",
                           "Violator   : SMITH,MARY\r\n", "Address    : 12 ELM STREET\r\n",
                           "City, State: SPRINGFIELD,IL\r\n", "Amount Received: $ 20.25 \r\n"}) {
    EXPECT_NE(printed.find(line), std::string::npos) << line << "\nin\n" << printed;
  }
  EXPECT_NE(printed.find("Total amount received:  $ 35.75 \r\nPAGE  1 \r\n\f\r\n"), std::string::npos) << printed;
  EXPECT_EQ(printed.back(), '\n');
}

TEST_F(CitationOperations, PrintAnsweredWithRSendsNothing) {
  session.directory.WriteFile("Velmarik", RecordBytes(TypedCitation()));
  ASSERT_TRUE(session.StartAtMenu());
  session.Choose(3);
  ASSERT_TRUE(terminal.WaitForTextAt(25, 1, "Enter P to print or R to return to main menu:  "));
  terminal.Type("r\r");
  ASSERT_TRUE(session.WaitForMenu());
  EXPECT_TRUE(session.Quit());
  EXPECT_EQ(session.directory.ReadFile("printer.out"), "");
}

TEST_F(CitationOperations, ChangeSelectsAnUpperCasedFileAndNewCitationsGoThere) {
  ASSERT_TRUE(session.StartAtMenu());
  session.Choose(5);
  ASSERT_TRUE(terminal.WaitForTextAt(3, 47, "CHANGE"));
  ASSERT_TRUE(terminal.WaitForTextAt(25, 1, "Specify new parking database filename..."));
  const int prompt_row = terminal.WaitForTextAnywhere("Filename:  ");
  ASSERT_GT(prompt_row, 0);
  EXPECT_GT(terminal.WaitForTextAnywhere("The current directory contains the following files:"), 0);
  EXPECT_GT(terminal.WaitForTextAnywhere("Velmarik"), 0);
  EXPECT_GT(terminal.WaitForTextAnywhere("Bytes free"), 0);
  EXPECT_EQ(terminal.RowTextTrimmed(prompt_row - 2), "(Press Enter for default database file Velmarik)");
  // Typed with Caps Lock on, this arrives as "data.DAT"; the name is then upper-cased.
  terminal.Type("DATA.dat\r");
  ASSERT_TRUE(session.WaitForMenu());
  EXPECT_EQ(terminal.TextAt(3, 16, 16), "DATA.DAT        ");
  ASSERT_TRUE(std::filesystem::exists(session.directory / "DATA.DAT"));
  EXPECT_EQ(std::filesystem::file_size(session.directory / "DATA.DAT"), 0u);
  AddTheCitation();
  EXPECT_EQ(session.directory.ReadFile("DATA.DAT"), RecordBytes(TypedCitation()));
  EXPECT_EQ(session.directory.ReadFile("Velmarik"), "");
  // Enter alone goes back to the default name.
  session.Choose(5);
  ASSERT_GT(terminal.WaitForTextAnywhere("Filename:  "), 0);
  terminal.Type("\r");
  ASSERT_TRUE(terminal.WaitForTextAt(3, 16, "Velmarik        "));
  ASSERT_TRUE(session.WaitForMenu());
  EXPECT_TRUE(session.Quit());
}

TEST_F(CitationOperations, StoredControlBytesShowAsGlyphsAndNeverReachTheTerminal) {
  StoredCitation damaged = TypedCitation();
  damaged.last_name = "\x1b[2J\x1b[31mEVIL";
  damaged.first_name = "\x01\x1a\x0e\x9bH";
  damaged.city = std::string("\x00\x08Z", 3);
  session.directory.WriteFile("Velmarik", RecordBytes(damaged));
  ASSERT_TRUE(session.StartAtMenu());
  const int bells_before = terminal.BellCount();
  session.Choose(2);
  // The Enter of the choice itself puts the cursor on row 17 for a moment; the
  // amount line tells that the record is shown.
  ASSERT_TRUE(terminal.WaitForTextAt(16, 1, "Amount received: $"));
  ASSERT_TRUE(terminal.WaitForCursor(17, 1));
  // ESC shows as a left arrow, 1 as a face, 26 as a right arrow, 14 as notes, 0x9B as
  // a cent sign and 8 as an inverse bullet; code 0 is an empty cell.
  EXPECT_EQ(terminal.RowTextTrimmed(11), "Violator   : \u2190[2J\u2190[31mEVIL,\u263a\u2192\u266b\u00a2H");
  EXPECT_EQ(terminal.RowTextTrimmed(13), "City, State:  \u25d8Z,IL");
  EXPECT_EQ(terminal.CellColour(11, 30), 7);
  // The rest of the screen is intact.
  EXPECT_EQ(terminal.RowTextTrimmed(1), "                      P A R K I N G  C I T A T I O N S  version 1.0");
  EXPECT_EQ(terminal.TextAt(3, 47, 6), "VIEW  ");
  EXPECT_EQ(terminal.RowText(4), std::string(80, '-'));
  EXPECT_EQ(terminal.RowTextTrimmed(9), "Citation number:    1001");
  EXPECT_EQ(terminal.RowTextTrimmed(12), "address    : 12 ELM STREET");
  EXPECT_EQ(terminal.RowTextTrimmed(16), "Amount received: $ 15.5");
  EXPECT_EQ(terminal.RowText(24), std::string(80, '-'));
  EXPECT_EQ(terminal.RowTextTrimmed(25), "Press Enter to continue...");
  EXPECT_EQ(terminal.BellCount(), bells_before);
  EXPECT_EQ(terminal.Received().find("\x1b[31mEVIL"), std::string::npos);
  // A raw 0x9B would be a lone continuation byte (and a C1 control to some terminals).
  EXPECT_TRUE(IsValidUtf8(terminal.Received()));
  EXPECT_EQ(terminal.Received().find('\0'), std::string::npos);
  terminal.Type("\r");
  ASSERT_TRUE(terminal.WaitForTextAt(18, 1, "** End of file reached **"));
  terminal.Type("\r");
  ASSERT_TRUE(session.WaitForMenu());
  EXPECT_TRUE(session.Quit());
}

}  // namespace
}  // namespace velmarik::e2e
