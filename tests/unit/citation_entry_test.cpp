/*
 * Drives AddCitations through a headless console with keystrokes queued in advance, then compares
 * the bytes of the data file and the text, colours and scroll area of the screen with what is
 * expected. FormKeys turns sixteen answers into keystrokes, and the fixture's Run feeds them in
 * and tells a normal return from a ProgramStop. The last answer steers the flow: "y" lets the
 * operation return, while "n" opens another form, which stops the program if no keys are left for
 * it. One test calls DrawCitationForm directly to look at the drawing alone, and another changes
 * the effective user so that a read-only file really refuses the write.
 */
#include "ops/citation_entry.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cstdlib>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "console/program_stop.hpp"
#include "tests/unit/citation_files.hpp"
#include "tests/unit/test_support.hpp"

namespace velmarik {
namespace {

using testing::BlankRecord;
using testing::ReadBytes;
using testing::RecordBytes;
using testing::RowWith;
using testing::SetField;
using testing::WriteBytes;

// The sixteen answers of one form, in the order the form asks for them.
using FormAnswers = std::array<std::string, 16>;

// Each answer is closed by a carriage return, so an empty answer becomes a bare Enter and a full
// form holds at least sixteen of them. An answer may carry a "\r" of its own when one field has to
// be entered twice.
std::string FormKeys(const FormAnswers& answers) {
  std::string keys;
  for (const std::string& answer : answers) keys += answer + "\r";
  return keys;
}

// A citation typed with every field full or nearly so.
const FormAnswers kTypedCitation = {"ABC1234", "CA", "24", "19", "FORD", "TAUR", "MAROON1",
                                    "JOHNSON", "MARYELLENX", "1234 MAIN STREET", "SPRINGFIELD",
                                    "IL", "62701", "25", "1001", "n"};

// The answers are taken by value, so the shared constants stay as they are. Index 15 is the exit
// question, the last of the form.
FormAnswers WithExit(FormAnswers answers, const std::string& exit_answer) {
  answers[15] = exit_answer;
  return answers;
}

// Fifteen bare Enters and a "y" make the shortest run that stores one record and returns. Tests
// copy it and overwrite only the fields they are about.
const FormAnswers kAllEmptyThenYes = {"", "", "", "", "", "", "", "", "", "", "", "", "", "", "", "y"};

// The members depend on their order: current_ is built from directory_.Path(), so directory_ must
// be declared first, and it is also destroyed after current_.
class CitationEntryTest : public ::testing::Test {
 protected:
  // Runs the operation on "Velmarik" with the keys typed in advance; returns the
  // ending when the program stopped (the keys running out stops it with error 62).
  std::optional<ProgramStop> Run(const std::string& keys) {
    // All keys have to be queued before AddCitations starts, because the call does not come back
    // between the questions.
    headless_.Type(keys.c_str());
    try {
      AddCitations(headless_.console, "Velmarik");
    } catch (const ProgramStop& stop) {
      // An empty result means the operation returned by itself. Hence ASSERT_FALSE(Run(...))
      // expects a completed run and ASSERT_TRUE(Run(...)) expects a stop.
      return stop;
    }
    return std::nullopt;
  }
  std::string FileBytes() const { return ReadBytes(directory_.File("Velmarik")); }
  TextScreen& Screen() { return headless_.console.Screen(); }

  testing::TemporaryDirectory directory_;
  testing::CurrentDirectory current_{directory_.Path()};
  testing::HeadlessConsole headless_;
};

TEST_F(CitationEntryTest, TypedCitationIsStoredInRecordOrderAsRecordOne) {
  ASSERT_FALSE(Run(FormKeys(WithExit(kTypedCitation, "y"))));

  // BlankRecord takes the citation number first and the amount second, the reverse of their order
  // in the stored bytes: there 25 (00 00 C8 41) comes before 1001 (00 40 7A 44).
  CitationRecord expected = BlankRecord(1001.0F, 25.0F);
  SetField(expected.LIC, "ABC1234");
  SetField(expected.LIS, "CA");
  SetField(expected.LIY, "24");
  SetField(expected.VMA, "FORD");
  SetField(expected.VMO, "TAUR");
  SetField(expected.VYR, "19");
  SetField(expected.VCO, "MAROON1");
  SetField(expected.LastName, "JOHNSON");
  SetField(expected.FirstName, "MARYELLENX");
  SetField(expected.Address, "1234 MAIN STREET");
  SetField(expected.City, "SPRINGFIELD");
  SetField(expected.State, "IL");
  SetField(expected.ZIP, "62701");
  // The bytes spelt out: the vehicle year is stored after make and model although
  // the form asks for it first, and the numbers are little-endian singles.
  const std::string bytes =
      std::string("ABC1234" "CA" "24" "FORD" "TAUR" "19" "MAROON1" "JOHNSON        "
                  "MARYELLENX" "1234 MAIN STREET         " "SPRINGFIELD              "
                  "IL" "62701") +
      std::string("\x00\x00\xC8\x41" "\x00\x40\x7A\x44", 8);
  // The text fields take 110 bytes and the two singles 8, which makes 118. The explicit length 8
  // above is needed because the first byte is zero and would otherwise end the string at once.
  ASSERT_EQ(bytes.size(), kRecordSize);
  EXPECT_EQ(RecordBytes(expected), bytes);
  EXPECT_EQ(FileBytes(), bytes);

  EXPECT_EQ(testing::RowText(Screen(), 25), RowWith({{1, "Enter parking data...."}}));
  // The introduction stood on row 6 until the closing line scrolled the area.
  EXPECT_EQ(testing::RowText(Screen(), 5),
            RowWith({{1, "Enter new parking citation information (without commas)"}}));
  // The closing line stood on row 23 and scrolled up one row with its own line end.
  EXPECT_EQ(testing::RowText(Screen(), 22), RowWith({{1, " 1  total records on file"}}));
  // The filled form, one row higher: every typed value stands behind its label.
  EXPECT_EQ(testing::RowText(Screen(), 7), RowWith({{1, "1) LIC/ABC1234"}, {20, "2) LIS/CA"},
                                          {40, "3) LIY/24"}, {60, "4) VYR/19"}}));
  EXPECT_EQ(testing::RowText(Screen(), 9),
            RowWith({{1, "5) VMA/FORD"}, {20, "6) VMO/TAUR"}, {40, "7) VCO/MAROON1"}}));
  EXPECT_EQ(testing::RowText(Screen(), 11),
            RowWith({{1, "8) Last Name /JOHNSON"}, {35, "9) First Name/MARYELLENX"}}));
  EXPECT_EQ(testing::RowText(Screen(), 13), RowWith({{1, "10) Address/1234 MAIN STREET"}}));
  EXPECT_EQ(testing::RowText(Screen(), 15), RowWith({{1, "11) City/SPRINGFIELD"}, {36, "12) State/IL"},
                                           {50, "13) ZIP/62701"}}));
  EXPECT_EQ(testing::RowText(Screen(), 17), RowWith({{1, "14) Amount received:      25"}}));
  EXPECT_EQ(testing::RowText(Screen(), 19), RowWith({{1, "15) citation number:1001"}}));
  EXPECT_EQ(testing::RowText(Screen(), 21), RowWith({{1, "16) Exit (y/n) ?y"}}));
  // The scroll area and colour 7 are what the operation leaves behind on a normal return.
  EXPECT_EQ(Screen().ScrollTop(), 5);
  EXPECT_EQ(Screen().ScrollBottom(), 23);
  EXPECT_EQ(Screen().Foreground(), 7);
}

TEST_F(CitationEntryTest, LabelsReturnToColourSevenWhileTypedTextStaysBright) {
  ASSERT_TRUE(Run(FormKeys(kTypedCitation)));  // stops when the second form asks
  // After the first pass and the redrawn form, the remnant of the vehicle year
  // keeps the colour it was typed in.
  EXPECT_EQ(Screen().CellAt(8, 67).colour, 15);
  // The label "4) VYR/" fills columns 60 to 66, so column 60 tests the label and column 67 the
  // first typed digit.
  EXPECT_EQ(Screen().CellAt(8, 60).colour, 7);
  EXPECT_EQ(Screen().CellAt(12, 15).colour, 15);  // last name
  EXPECT_EQ(Screen().CellAt(12, 1).colour, 7);
  // The label being asked for is bright.
  EXPECT_EQ(Screen().CellAt(8, 1).colour, 15);
  EXPECT_EQ(Screen().CellAt(8, 20).colour, 7);
}

// Enter alone is a valid answer to every field: text is stored as blanks and both numbers as 0.
TEST_F(CitationEntryTest, EmptyEntriesWriteBlanksAndZeros) {
  ASSERT_FALSE(Run(FormKeys(kAllEmptyThenYes)));
  EXPECT_EQ(FileBytes(), RecordBytes(BlankRecord(0.0F, 0.0F)));
  EXPECT_EQ(testing::RowText(Screen(), 22), RowWith({{1, " 1  total records on file"}}));
}

TEST_F(CitationEntryTest, AppendsAfterTheWholeRecordsOverAPartialTail) {
  std::string existing;
  for (float number : {1.0F, 2.0F, 3.0F}) existing += RecordBytes(BlankRecord(number, 5.0F));
  // Three whole records take 354 bytes and the tail brings the file to 404. As 404 / 118 gives 3
  // whole records, the next one must start at byte 354 and cover the 50 bytes of Z.
  existing += std::string(50, 'Z');
  WriteBytes(directory_.File("Velmarik"), existing);

  // The "n" leads to a second form, and the second set keeps the "y" of the constant, so one run
  // appends two records.
  FormAnswers first = kAllEmptyThenYes;
  first[0] = "FIRST";
  first[15] = "n";
  FormAnswers second = kAllEmptyThenYes;
  second[0] = "SECOND";
  ASSERT_FALSE(Run(FormKeys(first) + FormKeys(second)));

  std::string bytes = FileBytes();
  // Exactly five records means that nothing of the tail is left over. The new ones start at 3 *
  // 118 = 354 and 4 * 118 = 472.
  ASSERT_EQ(bytes.size(), 5 * kRecordSize);
  EXPECT_EQ(bytes.substr(0, 354), existing.substr(0, 354));
  EXPECT_EQ(bytes.substr(354, 7), "FIRST  ");
  EXPECT_EQ(bytes.substr(472, 7), "SECOND ");
  EXPECT_EQ(testing::RowText(Screen(), 22), RowWith({{1, " 5  total records on file"}}));
}

// Only the first character of the entry counts, in either case. Blanks before an unquoted answer
// are dropped, but blanks inside quotes are kept, so "   y" ends the run while the quoted "  y"
// begins with a blank and does not.
TEST_F(CitationEntryTest, ExitAnswerEndsOnlyWhenItBeginsWithY) {
  struct Case {
    const char* answer;
    bool ends;
  } cases[] = {{"y", true},  {"Y", true}, {"yes", true}, {"   y", true}, {"\"y\"", true},
               {"", false},  {"n", false}, {"x", false}, {"Ny", false}, {"\"  y\"", false}};
  for (const Case& c : cases) {
    // Each case gets its own directory and console, because records left by an earlier case would
    // spoil the size check.
    testing::TemporaryDirectory directory;
    testing::CurrentDirectory current(directory.Path());
    testing::HeadlessConsole headless;
    std::string keys = FormKeys(WithExit(kAllEmptyThenYes, c.answer));
    // An answer that does not end the run needs a second form to finish it, so the file then holds
    // two records instead of one.
    if (!c.ends) keys += FormKeys(kAllEmptyThenYes);
    headless.Type(keys.c_str());
    EXPECT_NO_THROW(AddCitations(headless.console, "Velmarik")) << c.answer;
    EXPECT_EQ(ReadBytes(directory.File("Velmarik")).size(), (c.ends ? 1 : 2) * kRecordSize)
        << c.answer;
    // No keys left over proves that the operation asked for exactly the expected number of forms.
    EXPECT_EQ(headless.keys.Remaining(), 0u) << c.answer;
  }
}

TEST_F(CitationEntryTest, NumbersAreStoredAsSingles) {
  struct Case {
    // 16777217 is 2^24 + 1, which a single cannot hold, so it is stored as 16777216. The other
    // values are exact in a single and must come back unchanged.
    const char* typed;
    float stored;
  } cases[] = {{"", 0.0F}, {"15.5", 15.5F}, {"-3", -3.0F}, {"16777217", 16777216.0F}};
  std::string keys;
  for (const Case& c : cases) {
    FormAnswers answers = kAllEmptyThenYes;
    answers[13] = c.typed;
    answers[14] = c.typed;
    // The loop variable is a reference, so its address tells which element it is. Only the last
    // case answers "y", and all four records come from one run.
    answers[15] = &c == &cases[std::size(cases) - 1] ? "y" : "n";
    keys += FormKeys(answers);
  }
  ASSERT_FALSE(Run(keys));
  std::string bytes = FileBytes();
  ASSERT_EQ(bytes.size(), std::size(cases) * kRecordSize);
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    CitationRecord record;
    // Record i starts at i * kRecordSize. Copying the bytes into a record lets its own Get read
    // the stored numbers.
    std::memcpy(&record, bytes.data() + i * kRecordSize, kRecordSize);
    EXPECT_EQ(record.AmountReceived.Get(), cases[i].stored) << cases[i].typed;
    EXPECT_EQ(record.CitationNumber.Get(), cases[i].stored) << cases[i].typed;
  }
}

TEST_F(CitationEntryTest, LongLastNameIsStoredCutWhileTheScreenShowsAll) {
  FormAnswers answers = kAllEmptyThenYes;
  // The 18 letters exceed the 15 bytes of the field, which starts at byte 28 of the record, so P,
  // Q and R are lost in the file. On screen they follow the 14-character label and end in column
  // 32, short of the next label at 35.
  answers[7] = "ABCDEFGHIJKLMNOPQR";
  ASSERT_FALSE(Run(FormKeys(answers)));
  EXPECT_EQ(FileBytes().substr(28, 15), "ABCDEFGHIJKLMNO");
  // The form has scrolled up one row with the closing line.
  EXPECT_EQ(testing::RowText(Screen(), 11).substr(0, 32), "8) Last Name /ABCDEFGHIJKLMNOPQR");
}

TEST_F(CitationEntryTest, CommaAsksForTheSameEntryAgainBelowIt) {
  // The comma makes the first entry invalid, so the same question comes again. "ABC" then answers
  // it, and the keys run out at the second field.
  ASSERT_TRUE(Run("AB,C\rABC\r"));  // stops when the second entry asks
  EXPECT_EQ(testing::RowText(Screen(), 8).substr(0, 11), "1) LIC/AB,C");
  EXPECT_EQ(testing::RowText(Screen(), 10).substr(0, 15), "Redo from start");
  EXPECT_EQ(testing::RowText(Screen(), 11).substr(0, 10), "1) LIC/ABC");
  EXPECT_EQ(FileBytes(), "");  // nothing is written before the form is complete

  testing::TemporaryDirectory directory;
  testing::CurrentDirectory current(directory.Path());
  testing::HeadlessConsole headless;
  FormAnswers answers = kAllEmptyThenYes;
  // The embedded return gives this form seventeen entries, the refused one and its repeat, so the
  // remaining answers still meet their own questions.
  answers[0] = "AB,C\rABC";
  headless.Type(FormKeys(answers).c_str());
  AddCitations(headless.console, "Velmarik");
  EXPECT_EQ(ReadBytes(directory.File("Velmarik")).substr(0, 7), "ABC    ");
}

TEST_F(CitationEntryTest, FormDrawnOverOldTextBlanksOnlyTheZoneCells) {
  Console& console = headless_.console;
  console.SetScrollArea(5, 23);
  // Colour 3 marks the old text, so a cell the form has written, even with a blank, can be told
  // from one it left alone.
  console.SetForeground(3);
  for (int row = 5; row <= 23; ++row) {
    console.MoveCursor(row, 1);
    console.PrintString(std::string(80, 'X'), ItemEnd::Stay);
  }
  DrawCitationForm(console);

  // Index 0 is unused, so that rows can be looked up by screen number. The strings count columns
  // from 0, hence the "column - 1", while the redrawn table has 81 entries and takes screen
  // columns directly.
  std::vector<std::string> expected(26, std::string(80, 'X'));
  const struct {
    int row, column;
    const char* label;
  } labels[] = {{8, 1, "1) LIC/"},       {8, 20, "2) LIS/"},         {8, 40, "3) LIY/"},
                {8, 60, "4) VYR/"},       {10, 1, "5) VMA/"},         {10, 20, "6) VMO/"},
                {10, 40, "7) VCO/"},      {12, 1, "8) Last Name /"},  {12, 35, "9) First Name/"},
                {14, 1, "10) Address/"},  {16, 1, "11) City/"},       {16, 36, "12) State/"},
                {16, 50, "13) ZIP/"},     {18, 1, "14) Amount received:      "},
                {20, 1, "15) citation number:"}, {22, 1, "16) Exit (y/n) ?"}};
  std::vector<std::vector<bool>> redrawn(26, std::vector<bool>(81, false));
  for (const auto& label : labels) {
    std::string text = label.label;
    expected[label.row].replace(label.column - 1, text.size(), text);
    for (std::size_t i = 0; i < text.size(); ++i) redrawn[label.row][label.column + i] = true;
  }
  // Each range starts right after a label and runs to the end of a 14-column print zone, here
  // column 14, 28 or 56. "2) LIS/" fills columns 20 to 26, for example, so only 27 and 28 are
  // blanked. Labels without a range leave the old text behind them.
  const struct {
    int row, first, last;
  } blanked[] = {{8, 8, 14},  {8, 27, 28},  {8, 47, 56},  {10, 8, 14}, {10, 27, 28},
                 {10, 47, 56}, {12, 49, 56}, {14, 13, 14}, {16, 10, 14}};
  for (const auto& range : blanked) {
    for (int column = range.first; column <= range.last; ++column) {
      expected[range.row][column - 1] = ' ';
      redrawn[range.row][column] = true;
    }
  }
  for (int row = 5; row <= 23; ++row) {
    EXPECT_EQ(testing::RowText(Screen(), row), expected[row]) << "row " << row;
    for (int column = 1; column <= 80; ++column) {
      // The foreground was 3 before the call, so colour 7 here also shows that the form sets its
      // own colour.
      EXPECT_EQ(Screen().CellAt(row, column).colour, redrawn[row][column] ? 7 : 3)
          << "row " << row << " column " << column;
    }
  }
  EXPECT_EQ(Screen().CursorRow(), 23);
  EXPECT_EQ(Screen().CursorColumn(), 1);
}

TEST_F(CitationEntryTest, SecondPassShowsTheRemnantsOfTheFirst) {
  // The run stops before any closing line is printed, so the form still stands on the rows where
  // it was drawn, 8 to 22, and not one row higher.
  ASSERT_TRUE(Run(FormKeys(kTypedCitation)));  // stops when the second form asks
  EXPECT_EQ(testing::RowText(Screen(), 8),
            RowWith({{1, "1) LIC/"}, {20, "2) LIS/"}, {40, "3) LIY/"}, {60, "4) VYR/19"}}));
  // Redrawing blanks only columns 27 and 28 after the second label, so "TAUR", typed in columns 27
  // to 30, keeps its last two letters. "MARYELLENX" likewise loses eight letters and "SPRINGFIELD"
  // five.
  EXPECT_EQ(testing::RowText(Screen(), 10), RowWith({{1, "5) VMA/"}, {20, "6) VMO/  UR"}, {40, "7) VCO/"}}));
  EXPECT_EQ(testing::RowText(Screen(), 12),
            RowWith({{1, "8) Last Name /JOHNSON"}, {35, "9) First Name/        NX"}}));
  EXPECT_EQ(testing::RowText(Screen(), 14), RowWith({{1, "10) Address/  34 MAIN STREET"}}));
  EXPECT_EQ(testing::RowText(Screen(), 16),
            RowWith({{1, "11) City/     GFIELD"}, {36, "12) State/IL"}, {50, "13) ZIP/62701"}}));
  EXPECT_EQ(testing::RowText(Screen(), 18), RowWith({{1, "14) Amount received:      25"}}));
  EXPECT_EQ(testing::RowText(Screen(), 20), RowWith({{1, "15) citation number:1001"}}));
  EXPECT_EQ(testing::RowText(Screen(), 22), RowWith({{1, "16) Exit (y/n) ?n"}}));
  // The first record is already in the file when the second form starts.
  EXPECT_EQ(FileBytes().size(), kRecordSize);
}

// Takes the effective user away from root for one test, so that file permissions
// apply, and gives it back.
class EffectiveUser {
 public:
  // Only the effective user is changed, which lets the destructor switch back. If the change is
  // refused, changed_ is false and the destructor does nothing.
  explicit EffectiveUser(uid_t user) : saved_(geteuid()) { changed_ = seteuid(user) == 0; }
  ~EffectiveUser() {
    // The tests that follow would run with the wrong user: better to stop here.
    if (changed_ && seteuid(saved_) != 0) std::abort();
  }
  bool Changed() const { return changed_; }

 private:
  uid_t saved_;
  bool changed_ = false;
};

TEST_F(CitationEntryTest, FileThatCannotBeWrittenStopsAtTheWriteAfterTheFirstForm) {
  const std::string existing = RecordBytes(BlankRecord(7.0F, 1.0F));
  const std::string path = directory_.File("Velmarik");
  WriteBytes(path, existing);
  ASSERT_EQ(chmod(path.c_str(), 0444), 0);
  // The optional stays empty when the test does not run as root, since the file mode then applies
  // already.
  std::optional<EffectiveUser> nobody;
  if (geteuid() == 0) {
    // The directory is opened to everyone, so that the refusal comes from the file's own mode and
    // not from the directory.
    ASSERT_EQ(chmod(directory_.Path().c_str(), 0777), 0);
    nobody.emplace(65534);
    if (!nobody->Changed()) GTEST_SKIP() << "cannot leave the root user";
  }

  std::optional<ProgramStop> stop = Run(FormKeys(WithExit(kTypedCitation, "y")));
  // The starting user is restored before the checks, so the file is read back and the directory
  // cleaned up under the user that made them.
  nobody.reset();
  ASSERT_TRUE(stop);
  EXPECT_EQ(stop->kind, StopKind::Error);
  EXPECT_EQ(stop->error_number, 75);
  EXPECT_EQ(headless_.keys.Remaining(), 0u);  // the whole form was filled in
  // The last question is still on row 22: the write failed before a closing line could scroll the
  // form up.
  EXPECT_EQ(testing::RowText(Screen(), 22).substr(0, 17), "16) Exit (y/n) ?y");
  EXPECT_EQ(FileBytes(), existing);
}

}  // namespace
}  // namespace velmarik
