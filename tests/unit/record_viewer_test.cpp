/*
 * Plays typed keys into a console without a real screen and checks, cell by cell, what
 * ViewCitations and CitationDetail leave there. Most tests write a data file, run the viewer over
 * it through the fixture and then compare whole rows, colours and the cursor. Two tests call
 * CitationDetail directly, so the layout starts on row 1 instead of below the viewer's
 * introduction. Keys are queued before the viewer starts, so their number also proves how many
 * times it waited for Enter.
 */
#include "ops/record_viewer.hpp"

#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "console/program_stop.hpp"
#include "ops/citation_detail.hpp"
#include "tests/unit/citation_files.hpp"
#include "tests/unit/test_support.hpp"

namespace velmarik {
namespace {

using testing::BlankRecord;
using testing::FullRecord;
using testing::ReadBytes;
using testing::RecordBytes;
using testing::RowWith;
using testing::SetField;
using testing::WriteBytes;

const std::string kIntroduction = "This option lets you view your parking data base one record at at time.";

// ViewCitations gets the bare name "Velmarik", so the fixture makes a temporary directory the
// current one and the relative name leads there.
class RecordViewerTest : public ::testing::Test {
 protected:
  // Runs the viewer on "Velmarik" with the keys typed in advance; returns the ending
  // when the program stopped (the keys running out stops it with error 62).
  std::optional<ProgramStop> Run(const std::string& keys) {
    // All keys must be queued before the call, since nothing can type while ViewCitations runs.
    headless_.Type(keys.c_str());
    try {
      ViewCitations(headless_.console, "Velmarik");
    } catch (const ProgramStop& stop) {
      return stop;
    }
    // An empty result means the viewer returned by itself, so ASSERT_FALSE(Run(...)) states that
    // the keys given were enough.
    return std::nullopt;
  }
  void WriteFile(const std::string& bytes) { WriteBytes(directory_.File("Velmarik"), bytes); }
  TextScreen& Screen() { return headless_.console.Screen(); }

  // The order of these members matters: current_ is built from directory_'s path, and on
  // destruction, which runs in reverse, it goes before the directory does.
  testing::TemporaryDirectory directory_;
  testing::CurrentDirectory current_{directory_.Path()};
  testing::HeadlessConsole headless_;
};

TEST_F(RecordViewerTest, FileWithoutWholeRecordsShowsOnlyTheEndLine) {
  struct Case {
    const char* name;
    // The 117 bytes are one short of a whole record, the longest file that still holds none.
    std::optional<std::string> bytes;  // none: no file at all
  } cases[] = {{"missing", std::nullopt}, {"empty", ""}, {"short", std::string(117, 'Q')}};
  for (const Case& c : cases) {
    // A new directory and console for each case keep a file or screen text from the case before
    // out of the next one.
    testing::TemporaryDirectory directory;
    testing::CurrentDirectory current(directory.Path());
    testing::HeadlessConsole headless;
    if (c.bytes) WriteBytes(directory.File("Velmarik"), *c.bytes);
    // One Enter answers the pause after the end line. A viewer that waited again would throw
    // ProgramStop, which is not caught here, and fail the test.
    headless.Type("\r");
    ViewCitations(headless.console, "Velmarik");
    TextScreen& screen = headless.console.Screen();
    EXPECT_EQ(testing::RowText(screen, 25), RowWith({{1, "Press Enter to continue..."}})) << c.name;
    EXPECT_EQ(testing::RowText(screen, 6), RowWith({})) << c.name;
    EXPECT_EQ(testing::RowText(screen, 7), RowWith({{1, kIntroduction}})) << c.name;
    EXPECT_EQ(testing::RowText(screen, 8), RowWith({})) << c.name;
    EXPECT_EQ(testing::RowText(screen, 9), RowWith({{1, "** End of file reached **"}})) << c.name;
    EXPECT_EQ(screen.CursorRow(), 11) << c.name;  // the pause was on row 10
    EXPECT_EQ(screen.ScrollTop(), 6) << c.name;
    EXPECT_EQ(ReadBytes(directory.File("Velmarik")), c.bytes.value_or("")) << c.name;
  }
}

TEST_F(RecordViewerTest, FullRecordLinesAndColumns) {
  WriteFile(RecordBytes(FullRecord()));
  ASSERT_FALSE(Run("\r\r"));
  EXPECT_EQ(testing::RowText(Screen(), 9), RowWith({{1, "Citation number:    1001 "}}));
  EXPECT_EQ(testing::RowText(Screen(), 10), RowWith({}));
  EXPECT_EQ(testing::RowText(Screen(), 11), RowWith({{1, "Violator   : JOHNSON,MARY"}}));
  EXPECT_EQ(testing::RowText(Screen(), 12), RowWith({{1, "address    : 12 MAIN ST"}}));
  EXPECT_EQ(testing::RowText(Screen(), 13), RowWith({{1, "City, State: SPRINGFIELD,IL"}}));
  // The later items stand 14 columns apart. The first text here has 22 characters and ends before
  // column 29, so FORD starts there; the licence text on the next row has 30, runs past column 29,
  // and its next item moves on to 43.
  EXPECT_EQ(testing::RowText(Screen(), 14), RowWith({{1, "Vehicle information:19"}, {29, "FORD"},
                                           {43, "TAUR"}, {57, "BLUE"}}));
  EXPECT_EQ(testing::RowText(Screen(), 15), RowWith({{1, "License Number     :LIC/AB1234"},
                                           {43, "LIS/CA"}, {57, "LIY/24"}}));
  EXPECT_EQ(testing::RowText(Screen(), 16), RowWith({{1, "Amount received: $ 25 "}}));
  EXPECT_EQ(testing::RowText(Screen(), 17), RowWith({}));
  EXPECT_EQ(testing::RowText(Screen(), 18), RowWith({{1, "** End of file reached **"}}));
  EXPECT_EQ(Screen().CursorRow(), 20);

  for (int column = 1; column <= 80; ++column) {
    // The citation line is 25 characters long with the blank after the number, and that blank is
    // coloured 2 as well; the rest of the row stays 7.
    EXPECT_EQ(Screen().CellAt(9, column).colour, column <= 25 ? 2 : 7) << column;
    for (int row = 11; row <= 18; ++row) {
      EXPECT_EQ(Screen().CellAt(row, column).colour, 7) << row << "," << column;
    }
  }
  EXPECT_EQ(Screen().Foreground(), 7);
}

// The comma is printed even when the name or state beside it is blank, and a leading blank, as in
// " LEE", is kept. Only blanks at the end are dropped, which a fresh screen cannot show; the test
// over old text does.
TEST_F(RecordViewerTest, BlankAndFullLengthNameFields) {
  struct Case {
    const char* last_name;
    const char* first_name;
    const char* state;
    const char* violator_line;
    const char* city_line;
  } cases[] = {
      {"", "MARY", "", "Violator   : ,MARY", "City, State: SPRINGFIELD,"},
      {"ABCDEFGHIJKLMNO", "MARY", "IL", "Violator   : ABCDEFGHIJKLMNO,MARY",
       "City, State: SPRINGFIELD,IL"},
      {" LEE", "", "I", "Violator   :  LEE,", "City, State: SPRINGFIELD,I"},
  };
  for (const Case& c : cases) {
    testing::HeadlessConsole headless;
    CitationRecord record = FullRecord();
    SetField(record.LastName, c.last_name);
    SetField(record.FirstName, c.first_name);
    SetField(record.State, c.state);
    CitationDetail(headless.console, record);
    TextScreen& screen = headless.console.Screen();
    EXPECT_EQ(testing::RowText(screen, 3), RowWith({{1, c.violator_line}})) << c.last_name;
    EXPECT_EQ(testing::RowText(screen, 5), RowWith({{1, c.city_line}})) << c.last_name;
    EXPECT_EQ(screen.CursorRow(), 8);
    EXPECT_EQ(screen.CursorColumn(), 1);
  }
}

// Over old text the lines show exactly which cells they write: trimmed fields stop
// at their last character, fields shown as stored cover their pad blanks too.
TEST_F(RecordViewerTest, DetailWritesExactlyItsCellsOverOldText) {
  Console& console = headless_.console;
  // Colour 3 differs from the 2 and 7 expected below, so the colour checks show that a cell was
  // really written again.
  console.SetForeground(3);
  for (int row = 1; row <= 8; ++row) {
    console.MoveCursor(row, 1);
    console.PrintString(std::string(80, 'X'), ItemEnd::Stay);
  }
  console.MoveCursor(1, 1);
  CitationRecord record = FullRecord();
  SetField(record.VCO, "RED");
  SetField(record.LIY, "7");
  CitationDetail(console, record);

  // Fills the row up to 80 cells with the old X. The text must not be longer than 80, or the
  // unsigned subtraction wraps round.
  auto over_old = [](std::string text) { return text + std::string(80 - text.size(), 'X'); };
  EXPECT_EQ(testing::RowText(Screen(), 1), over_old("Citation number:    1001 "));
  EXPECT_EQ(testing::RowText(Screen(), 2), std::string(80, 'X'));
  EXPECT_EQ(testing::RowText(Screen(), 3), over_old("Violator   : JOHNSON,MARY"));
  EXPECT_EQ(testing::RowText(Screen(), 4), over_old("address    : 12 MAIN ST               "));
  EXPECT_EQ(testing::RowText(Screen(), 5), over_old("City, State: SPRINGFIELD,IL"));
  // RowWith gives blanks between the items, so the gaps must have been overwritten too. RED ends
  // in column 59 and its pad blanks reach 63, where the cut lets the old X begin again.
  EXPECT_EQ(testing::RowText(Screen(), 6), over_old(RowWith({{1, "Vehicle information:19"}, {29, "FORD"},
                                                   {43, "TAUR"}, {57, "RED"}}).substr(0, 63)));
  EXPECT_EQ(testing::RowText(Screen(), 7), over_old(RowWith({{1, "License Number     :LIC/AB1234"},
                                                   {43, "LIS/CA"}, {57, "LIY/7"}}).substr(0, 62)));
  EXPECT_EQ(testing::RowText(Screen(), 8), std::string(80, 'X'));
  EXPECT_EQ(Screen().CellAt(1, 1).colour, 2);
  // LIY/7 fills columns 57 to 61, so column 62 is the pad blank of the stored field, written in
  // colour 7.
  EXPECT_EQ(Screen().CellAt(7, 62).colour, 7);
  EXPECT_EQ(Screen().CursorRow(), 8);
  EXPECT_EQ(Screen().CursorColumn(), 1);
  EXPECT_EQ(Screen().Foreground(), 7);
}

TEST_F(RecordViewerTest, PartialTailIsNeverShown) {
  WriteFile(RecordBytes(BlankRecord(1.0F)) + RecordBytes(BlankRecord(2.0F)) +
            std::string(60, 'Q'));
  // One Enter for each whole record and one at the end: a third record would need
  // another and stop the run.
  ASSERT_FALSE(Run("\rtext without a comma\r\r"));
  // Together with the empty result of Run this makes the count exact: three Enters were neither
  // too few nor too many.
  EXPECT_EQ(headless_.keys.Remaining(), 0u);
  // The second record ends right above the end line.
  EXPECT_EQ(testing::RowText(Screen(), 12), RowWith({{1, "Citation number:    2 "}}));
  EXPECT_EQ(testing::RowText(Screen(), 20), RowWith({{1, "text without a comma"}}));
  EXPECT_EQ(testing::RowText(Screen(), 21), RowWith({{1, "** End of file reached **"}}));
  EXPECT_EQ(Screen().CursorRow(), 23);
  EXPECT_EQ(testing::RowText(Screen(), 25), RowWith({{1, "Press Enter to continue..."}}));
  EXPECT_EQ(testing::RowText(Screen(), 5), RowWith({}));  // outside the viewer's area
  // The tail is made of Q alone and no expected text has that letter, so a single Q anywhere would
  // come from the tail.
  EXPECT_EQ(testing::Dump(Screen()).find('Q'), std::string::npos);
}

TEST_F(RecordViewerTest, DamagedTextFollowsTheScreenRulesAndLeavesTheLayout) {
  CitationRecord record = FullRecord();
  // The literal is split because C is a hex digit and would otherwise be read as part of the
  // escape before it. The length counts six bytes, control bytes included.
  SetField(record.LastName, std::string("AB\x1b" "C\x07" "D", 6));
  WriteFile(RecordBytes(record));
  // A bell leaves no trace in the cells, so recording must be on before the run for it to be
  // counted.
  Screen().SetRecording(true);
  ASSERT_FALSE(Run("\r\r"));

  int bells = 0;
  for (const ScreenChange& change : Screen().TakeChanges()) {
    if (change.kind == ScreenChange::Kind::Bell) ++bells;
  }
  EXPECT_EQ(bells, 1);
  // The escape byte is stored as its glyph; the bell byte takes no cell.
  EXPECT_EQ(testing::RowText(Screen(), 11), RowWith({{1, "Violator   : AB\x1b" "CD,MARY"}}));
  // The label takes 13 columns and AB columns 14 and 15, which puts the escape byte in column 16.
  EXPECT_EQ(Screen().CellAt(11, 16).code, 27);
  EXPECT_EQ(testing::RowText(Screen(), 12), RowWith({{1, "address    : 12 MAIN ST"}}));
  EXPECT_EQ(testing::RowText(Screen(), 14), RowWith({{1, "Vehicle information:19"}, {29, "FORD"},
                                           {43, "TAUR"}, {57, "BLUE"}}));
  EXPECT_EQ(testing::RowText(Screen(), 18), RowWith({{1, "** End of file reached **"}}));
  EXPECT_EQ(testing::RowText(Screen(), 25), RowWith({{1, "Press Enter to continue..."}}));
}

}  // namespace
}  // namespace velmarik
