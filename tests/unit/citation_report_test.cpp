/*
 * Runs PrintCitations on database files written byte by byte into a temporary current directory,
 * with the answer typed by a script and the printer's bytes caught in memory. Most report tests
 * build the expected paper from the same Citation values that were written to the file, so the
 * layout is spelled out here a second time and compared as a whole. Other tests drive CentsTotal
 * and CitationLineBytes directly, or swap in printers that fail, note job ends or gather their
 * output. Reports can create files and print the date, so tests work in fresh directories and
 * allow for midnight passing.
 */
#include "ops/citation_report.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <iterator>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "console/program_stop.hpp"
#include "console/text_functions.hpp"
#include "ops/cents_total.hpp"
#include "ops/report_line_bytes.hpp"
#include "tests/unit/citation_files.hpp"
#include "tests/unit/test_support.hpp"

namespace velmarik {
namespace {

using testing::BlankRecord;
using testing::CurrentDirectory;
using testing::HeadlessConsole;
using testing::MemoryPrinter;
using testing::RecordBytes;
using testing::ScriptedKeys;
using testing::SetField;
using testing::TemporaryDirectory;
using testing::WriteBytes;

// One citation as it is stored, with the number texts it should print.
struct Citation {
  std::string lic = "ABC123";
  std::string lis = "WA";
  std::string liy = "24";
  std::string vma = "FORD";
  std::string vmo = "F150";
  std::string vyr = "19";
  std::string vco = "RED";
  std::string last_name = "SMITH";
  std::string first_name = "JOHN";
  std::string address = "12 ELM STREET";
  std::string city = "SPRINGFIELD";
  std::string state = "IL";
  std::string zip = "62701";
  // The value stored and the text expected on paper are set separately, so a test that compares
  // the whole paper must change both. The text begins with the sign's place, a blank for a number
  // that isn't negative; the blank that follows a number is added in CitationLines.
  float number = 1001.0F;
  std::string number_text = " 1001";
  float amount = 12.5F;
  std::string amount_text = " 12.5";
};

// Starts from a blank record, so short texts end in blanks as they do in a stored file. SetField
// cuts a text that is too long without a word, so the expected paper would then differ from what
// was stored.
CitationRecord RecordOf(const Citation& c) {
  CitationRecord record = BlankRecord(c.number, c.amount);
  SetField(record.LIC, c.lic);
  SetField(record.LIS, c.lis);
  SetField(record.LIY, c.liy);
  SetField(record.VMA, c.vma);
  SetField(record.VMO, c.vmo);
  SetField(record.VYR, c.vyr);
  SetField(record.VCO, c.vco);
  SetField(record.LastName, c.last_name);
  SetField(record.FirstName, c.first_name);
  SetField(record.Address, c.address);
  SetField(record.City, c.city);
  SetField(record.State, c.state);
  SetField(record.ZIP, c.zip);
  return record;
}

// Records follow one another with no header or separator, and an empty list gives an empty file.
// Tests can therefore make a damaged file by adding or cutting bytes at the end.
std::string FileOf(const std::vector<Citation>& citations) {
  std::string bytes;
  for (const Citation& c : citations) bytes += RecordBytes(RecordOf(c));
  return bytes;
}

// The expected paper, built line by line from the report's layout.
std::string Line(const std::string& text) { return text + "\r\n"; }

// Leading and inner blanks stay; a text of nothing but blanks becomes empty. The screen tests use
// it too, to compare a row without its padding.
std::string TrimmedText(std::string text) {
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

// Blanks up to the start of the next 14-column zone, at least one.
std::string ToNextZone(std::string text) {
  // The blank is added before the length is tested, so a text that already ends on a zone boundary
  // moves a whole zone on: 27 characters get one blank and reach 28, while 28 characters get
  // fourteen and reach 42.
  do {
    text += ' ';
  } while (text.size() % 14 != 0);
  return text;
}

// Gives the eight lines of one citation. The ZIP is stored but has no place on the paper. Control
// bytes in a field are not modelled: the columns are counted as if each byte took one place.
std::string CitationLines(const Citation& c) {
  auto t = [](const std::string& field) { return TrimmedText(field); };
  std::string paper;
  paper += Line("Citation number:   " + c.number_text + " ");
  paper += Line("");
  paper += Line("Violator   : " + t(c.last_name) + "," + t(c.first_name));
  paper += Line("Address    : " + t(c.address));
  paper += Line("City, State: " + t(c.city) + "," + t(c.state));
  // With the default vehicle the label and year take 26 characters, so VMA/ follows 28 characters,
  // VMO/ follows 42 and VCO/ follows 56. Each step pads the whole line so far, because zones are
  // counted from the line's start and not from the previous item.
  std::string vehicle = ToNextZone("Vehicle Information:VYR/" + t(c.vyr));
  vehicle = ToNextZone(vehicle + "VMA/" + t(c.vma));
  vehicle = ToNextZone(vehicle + "VMO/" + t(c.vmo));
  paper += Line(vehicle + "VCO/" + t(c.vco));
  std::string plate = ToNextZone("License Number     :LIC/" + t(c.lic));
  plate = ToNextZone(plate + "LIS/" + t(c.lis));
  paper += Line(plate + "LIY/" + t(c.liy));
  paper += Line("Amount Received: $" + c.amount_text + " ");
  return paper;
}

// A line that starts at column 0, as the printer breaks it after every 80th column.
std::string Wrapped(const std::string& text) {
  // A text of exactly 80 characters also gets a break after its last one. The break that Line adds
  // then makes an empty line, which is what a 65-character file name behind its 15-character label
  // gives.
  std::string paper;
  for (std::size_t i = 0; i < text.size(); ++i) {
    paper += text[i];
    if ((i + 1) % 80 == 0) paper += "\r\n";
  }
  return paper;
}

int Occurrences(const std::string& paper, const std::string& text) {
  int count = 0;
  // The search goes on one character after each hit, so overlapping hits would be counted too. The
  // texts looked for here cannot overlap themselves.
  for (std::size_t at = paper.find(text); at != std::string::npos; at = paper.find(text, at + 1)) {
    ++count;
  }
  return count;
}

// The number brings its own sign place and a blank after it, hence two blanks before the digits
// and one behind. The form feed is a printed line of its own, so a carriage return and line feed
// follow it.
std::string PageLines(int page) { return Line("PAGE  " + std::to_string(page) + " ") + Line("\f"); }

std::string ExpectedReport(const std::string& file_name, const std::string& date,
                           const std::vector<Citation>& citations, const std::string& total_text) {
  // Takes the date and the total as texts and does not work them out from the citations, so a
  // caller has to pass a total that fits its amounts.
  std::string paper;
  for (int i = 0; i < 4; ++i) paper += Line("\n");
  paper += Line("------------------- Parking Citations --------------------");
  paper += Line("");
  paper += Line("Date printed:  " + date);
  // A name that does not fit behind its label starts on a line of its own.
  if (file_name.size() > 80 - 15) {
    // The label takes 15 columns, which leaves 65 for the name. A name of 66 characters leaves the
    // label alone on its line and is wrapped from column 0.
    paper += Line("Filename:      ") + Line(Wrapped(file_name));
  } else {
    paper += Line(Wrapped("Filename:      " + file_name));
  }
  paper += Line("");
  paper += Line("THIS WEEKS CITATIONS:");
  paper += Line("");
  int page = 0;
  for (std::size_t i = 0; i < citations.size(); ++i) {
    paper += CitationLines(citations[i]);
    // A page ends after every fifth citation, even when no citation follows. The total then stands
    // on a further page, so a file of n citations has n / 5 + 1 pages: five give two, and none
    // give one.
    if ((i + 1) % 5 == 0) paper += PageLines(++page) + Line("") + Line("");
  }
  paper += Line("") + Line("");
  paper += Line("Total amount received:  $" + total_text + " ");
  paper += PageLines(page + 1);
  return paper;
}

// A database in a fresh current directory and a console with the answer typed.
struct ReportFixture : ::testing::Test {
  ReportFixture() : in_directory(directory.Path()) {}

  // Runs the report; returns the error number it stopped with, 0 for none.
  int Run(const char* answer, const std::string& file_name = "Velmarik") {
    // The answer and its Enter are queued before the report starts, because the report reads them
    // while it runs. What was printed earlier is kept, so a test that runs several reports clears
    // terminal.printed between them.
    terminal.Type(answer);
    terminal.Type("\r");
    date_before = DateText();
    try {
      PrintCitations(terminal.console, file_name);
    } catch (const ProgramStop& stop) {
      // A stop leaves date_after as it was before this run, so ExpectReport is meant for runs that
      // returned 0.
      return stop.error_number;
    }
    date_after = DateText();
    return 0;
  }

  // The expected paper, for either date should midnight pass during the run.
  void ExpectReport(const std::vector<Citation>& citations, const std::string& total_text,
                    const std::string& file_name = "Velmarik") {
    // The date is taken from the clock before and after the run. The later one is tried only when
    // the first paper does not match and the date has in fact changed, so an ordinary mismatch is
    // still reported against the first.
    std::string expected = ExpectedReport(file_name, date_before, citations, total_text);
    if (terminal.printed != expected && date_after != date_before) {
      expected = ExpectedReport(file_name, date_after, citations, total_text);
    }
    EXPECT_EQ(terminal.printed, expected);
  }

  // The order of these two members matters: in_directory is built from the path of directory, and
  // members are destroyed in reverse, so it goes first and the temporary directory after it.
  TemporaryDirectory directory;
  CurrentDirectory in_directory;
  HeadlessConsole terminal;
  std::string date_before;
  std::string date_after;
};

// Numbers run from 1001 and names from DRIVER1, so a lost, repeated or misplaced citation shows in
// the comparison. The amount stays at 12.5 for all, which makes the expected total count times
// 12.5.
std::vector<Citation> Numbered(int count) {
  std::vector<Citation> citations(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) {
    citations[i].number = static_cast<float>(1001 + i);
    citations[i].number_text = " " + std::to_string(1001 + i);
    citations[i].last_name = "DRIVER" + std::to_string(i + 1);
  }
  return citations;
}

// The counts cover no citation, less than a group of five, exactly one group, and one or two
// groups with a remainder. Five is the case where the last page holds the total alone. The console
// is shared by the loop, so later reports print on a printer that is already open.
TEST_F(ReportFixture, FilesOfWholeGroupsAndRemainders) {
  struct Case {
    int records;
    const char* total;
  };
  // 12.5 is an exact single: seven of them are exactly 87.50.
  const Case cases[] = {{0, " 0"}, {3, " 37.5"}, {5, " 62.5"}, {7, " 87.5"}, {11, " 137.5"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.records);
    std::vector<Citation> citations = Numbered(c.records);
    WriteBytes("Velmarik", FileOf(citations));
    terminal.printed.clear();
    ASSERT_EQ(Run("P"), 0);
    ExpectReport(citations, c.total);
  }
}

// The tail is the first 60 bytes of a valid citation, so its leading fields would look right if it
// were read. Seven times 12.5 is 87.5; a counted tail would change the total or add a citation.
TEST_F(ReportFixture, PartialRecordAtTheEndIsNeitherPrintedNorCounted) {
  std::vector<Citation> citations = Numbered(7);
  WriteBytes("Velmarik", FileOf(citations) + FileOf({Citation{}}).substr(0, 60));
  ASSERT_EQ(Run("P"), 0);
  ExpectReport(citations, " 87.5");
}

// The bytes are letters and not blanks, so a record wrongly made from them would show on the
// paper.
TEST_F(ReportFixture, FileShorterThanOneRecordPrintsAnEmptyReport) {
  WriteBytes("Velmarik", std::string(117, 'A'));
  ASSERT_EQ(Run("p"), 0);
  ExpectReport({}, " 0");
}

// No file is written first: the report itself has to create one of zero length and then print it
// like an empty database.
TEST_F(ReportFixture, MissingFileIsCreatedEmptyAndPrinted) {
  ASSERT_EQ(Run("P", "Newfile"), 0);
  ExpectReport({}, " 0", "Newfile");
  EXPECT_TRUE(std::filesystem::exists("Newfile"));
  EXPECT_EQ(std::filesystem::file_size("Newfile"), 0u);
}

// The plate begins after 24 characters. An empty plate is padded by four blanks and AB1 by one,
// both to 28; ABC1 ends at 28 and ABC1234 at 31, so both go on to 42. The searches below spell the
// blanks out, so an error in ToNextZone cannot hide one in the report.
TEST_F(ReportFixture, PlateLengthMovesTheStateLabelToTheNextZone) {
  std::vector<Citation> citations(4);
  const char* plates[] = {"", "AB1", "ABC1", "ABC1234"};
  for (int i = 0; i < 4; ++i) citations[i].lic = plates[i];
  WriteBytes("Velmarik", FileOf(citations));
  ASSERT_EQ(Run("P"), 0);
  ExpectReport(citations, " 50");
  // The columns themselves, counted from 1.
  EXPECT_NE(terminal.printed.find("License Number     :LIC/AB1" + std::string(1, ' ') + "LIS/WA" +
                                  std::string(8, ' ') + "LIY/24\r\n"),
            std::string::npos);
  EXPECT_NE(terminal.printed.find("License Number     :LIC/ABC1" + std::string(14, ' ') + "LIS/WA" +
                                  std::string(8, ' ') + "LIY/24\r\n"),
            std::string::npos);
}

TEST_F(ReportFixture, TrimmedFieldsKeepLeadingBlanksAndEmptyFieldsLeaveTheComma) {
  Citation c;
  c.last_name = "";
  c.state = "";
  c.address = "  4 OAK LANE";
  c.vyr = "";
  c.vma = "VW";
  c.vmo = "";
  c.vco = "";
  c.liy = "";
  WriteBytes("Velmarik", FileOf({c}));
  ASSERT_EQ(Run("P"), 0);
  ExpectReport({c}, " 12.5");
  EXPECT_NE(terminal.printed.find("Violator   : ,JOHN\r\n"), std::string::npos);
  EXPECT_NE(terminal.printed.find("City, State: SPRINGFIELD,\r\n"), std::string::npos);
  EXPECT_NE(terminal.printed.find("Address    :   4 OAK LANE\r\n"), std::string::npos);
}

// Behind the 15-character label these names end at column 79, fill the line exactly at 80, miss it
// by one, and are longer than a whole line. The name is also the path, so each run creates an
// empty file and prints an empty report.
TEST_F(ReportFixture, LongFileNameStartsOnANewLine) {
  for (std::size_t length : {64u, 65u, 66u, 90u}) {
    SCOPED_TRACE(length);
    std::string name(length, 'N');
    terminal.printed.clear();
    ASSERT_EQ(Run("P", name), 0);
    ExpectReport({}, " 0", name);
  }
  // The 90-character name is broken by the printer after its 80th character.
  EXPECT_NE(terminal.printed.find("Filename:      \r\n" + std::string(80, 'N') + "\r\n" +
                                  std::string(10, 'N') + "\r\n"),
            std::string::npos);
}

// Blanks around the letter are ignored and its case doesn't matter, but the rest of the answer
// counts: PRINT and pp are refused although they begin with P. Each case gets its own directory,
// since a file created by an earlier answer would spoil the check that the file exists.
TEST(CitationReport, OnlyPConfirms) {
  struct Case {
    const char* answer;
    bool prints;
  };
  const Case cases[] = {{"P", true},  {"p", true},      {" P ", true}, {"R", false},
                        {"r", false}, {"PRINT", false}, {"pp", false}, {"", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("answer '") + c.answer + "'");
    TemporaryDirectory fresh;
    CurrentDirectory in_fresh(fresh.Path());
    HeadlessConsole console;
    console.Type(c.answer);
    console.Type("\r");
    PrintCitations(console.console, "Velmarik");
    EXPECT_EQ(!console.printed.empty(), c.prints);
    EXPECT_EQ(console.printer.IsOpen(), c.prints);
    // Without a confirmation the file is not even opened, so it is not created.
    EXPECT_EQ(std::filesystem::exists("Velmarik"), c.prints);
    // Nothing of the report reaches the screen: below the notice it stays blank.
    const TextScreen& screen = console.console.Screen();
    for (int row = 7; row <= 24; ++row) EXPECT_EQ(TrimmedText(testing::RowText(screen, row)), "") << row;
    // Whether or not the report was printed, the screen is left with the same scrolling rows and
    // the cursor at the top of them, so the caller finds one known state.
    EXPECT_EQ(screen.ScrollTop(), 5);
    EXPECT_EQ(screen.ScrollBottom(), 23);
    EXPECT_EQ(screen.CursorRow(), 5);
    EXPECT_EQ(screen.CursorColumn(), 1);
  }
}

// The descriptors the process holds now.
std::size_t OpenDescriptors() {
  // Listing the directory itself takes a descriptor, which is counted too. It adds the same to
  // each call, so two counts can be compared, but the number alone is one too high. The path
  // exists on Linux.
  std::size_t count = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
    ++count;
  }
  return count;
}

// A printer that runs out of paper at its `failing_write`th write.
class PaperOutPrinter : public PrinterDevice {
 public:
  PaperOutPrinter(std::string* bytes, int failing_write)
      : bytes_(bytes), failing_write_(failing_write) {}
  void Open() override {}
  void Write(const std::uint8_t* data, std::size_t size) override {
    // The count goes up first, so writes are numbered from 1, and the error leaves before the
    // bytes are appended: the failing write adds nothing. The string belongs to the test and must
    // outlive the printer.
    if (++writes_ == failing_write_) RunTimeError(27);
    bytes_->append(reinterpret_cast<const char*>(data), size);
  }
  void FinishJob() override {}
  void Close() override {}

 private:
  std::string* bytes_;
  int failing_write_;
  int writes_ = 0;
};

// Write 14 is the citation's third line, the one with the violator, so the paper must end after
// the number line and the empty line. This relies on the printer getting one write per printed
// line. The descriptor count shows that the database file is closed on the way out, while console
// and printer still exist.
TEST(CitationReport, PrinterFailureStopsTheReportAndClosesTheFile) {
  TemporaryDirectory directory;
  CurrentDirectory in_directory(directory.Path());
  WriteBytes("Velmarik", FileOf(Numbered(3)));
  std::string bytes;
  ScriptedKeys keys;
  keys.AddText("P\r");
  // Four lead-in lines, seven header lines, then the first citation's lines.
  PrinterChannel printer(std::make_unique<PaperOutPrinter>(&bytes, 4 + 7 + 3));
  HeadlessTerminal no_terminal;
  Console console(keys, printer, no_terminal);
  std::size_t descriptors = OpenDescriptors();
  int error = 0;
  try {
    PrintCitations(console, "Velmarik");
  } catch (const ProgramStop& stop) {
    error = stop.error_number;
  }
  EXPECT_EQ(error, 27);
  EXPECT_EQ(OpenDescriptors(), descriptors);
  // The lines sent before the failure stay sent; the failing one is not there.
  EXPECT_TRUE(bytes.ends_with("Citation number:    1001 \r\n\r\n")) << bytes;
}

// Answering R leaves the notice on row 6 and the prompt with its echoed answer on row 25. That row
// lies below the scrolling rows, which is why the prompt does not move.
TEST_F(ReportFixture, ScreenShowsTheFileAndThePromptStaysOnTheBottomRow) {
  WriteBytes("Velmarik", "");
  ASSERT_EQ(Run("R"), 0);
  const TextScreen& screen = terminal.console.Screen();
  EXPECT_EQ(TrimmedText(testing::RowText(screen, 6)),
            "This option sends the contents of Velmarik to your printer.");
  EXPECT_EQ(TrimmedText(testing::RowText(screen, 5)), "");
  EXPECT_EQ(TrimmedText(testing::RowText(screen, 25)), "Enter P to print or R to return to main menu:  R");
  EXPECT_EQ(TrimmedText(testing::RowText(screen, 7)), "");
  EXPECT_EQ(screen.CursorRow(), 5);
  EXPECT_EQ(screen.CursorColumn(), 1);
}

TEST_F(ReportFixture, TotalIsExactInCents) {
  struct Case {
    const char* name;
    std::vector<float> amounts;
    const char* total;
  };
  // Amounts are rounded to cents one by one and then added: 0.125 gives 12 cents and 0.375 gives
  // 38, together .5. In the last case -1.5 and .12 make -1.38, which must survive next to 3.4e38
  // and turns the ending 704 into 702.62.
  const std::vector<Case> cases = {
      {"past the 16-bit range", {30000.0F, 30000.0F, 2767.5F}, " 62767.5"},
      {"a negative amount lowers it", {10.0F, -1.0F}, " 9"},
      {"a negative total", {-1.0F, -0.25F}, "-1.25"},
      {"each amount is rounded to the cent", {19.99F, 0.01F, 0.1F}, " 20.1"},
      {"half a cent goes to the even cent", {0.125F, 0.375F}, " .5"},
      {"large amounts stay exact", {16777216.0F, 16777216.0F, 0.5F}, " 33554432.5"},
      // Past every 64-bit count of cents.
      {"amounts near the largest single", {3.4e38F, 3.4e38F, 3.4e38F}, " 1019999985643309274723197241398092890112"},
      {"huge amounts of both signs", {3.4e38F, -1.5F, 3.4e38F, -3.4e38F, 0.125F},
       " 339999995214436424907732413799364296702.62"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<Citation> citations(c.amounts.size());
    for (std::size_t i = 0; i < c.amounts.size(); ++i) citations[i].amount = c.amounts[i];
    WriteBytes("Velmarik", FileOf(citations));
    terminal.printed.clear();
    ASSERT_EQ(Run("P"), 0);
    // Just the total line is compared, because the citations keep the default amount_text while
    // their amounts differ. The text has no zero before the point, and a minus sign takes the
    // place of the leading blank.
    std::string total_line = "Total amount received:  $" + std::string(c.total) + " \r\n";
    EXPECT_NE(terminal.printed.find(total_line), std::string::npos) << terminal.printed;
  }
}

// The first amount is huge but finite and must pass; the second one stops the report with error 6.
// The amount line is printed before the amount is added, so the second citation is complete on
// paper and the third never starts.
TEST_F(ReportFixture, AmountThatIsNoFiniteNumberStopsAfterItsAmountLine) {
  for (float amount : {std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity(),
                       std::numeric_limits<float>::quiet_NaN()}) {
    SCOPED_TRACE(amount);
    std::vector<Citation> citations(3);
    citations[0].amount = 3.4e38F;
    citations[1].amount = amount;
    WriteBytes("Velmarik", FileOf(citations));
    terminal.printed.clear();
    EXPECT_EQ(Run("P"), 6);
    std::string& paper = terminal.printed;
    // The paper ends with a line break that starts at size - 2. Searching back from size - 3 skips
    // it and finds the break before the last line, whose text starts two bytes later.
    std::size_t last_line = paper.rfind("\r\n", paper.size() - 3);
    ASSERT_NE(last_line, std::string::npos);
    EXPECT_EQ(paper.compare(last_line + 2, 18, "Amount Received: $"), 0);
    // Two citations were printed, no total and no page line.
    EXPECT_EQ(Occurrences(paper, "Citation number:"), 2);
    EXPECT_EQ(paper.find("Total"), std::string::npos);
    EXPECT_EQ(paper.find("PAGE"), std::string::npos);
  }
}

// The sums cross the 63-bit and 127-bit limits of a cent count in both directions and go far
// beyond: 2^20 times the largest single is close to 2^148 dollars, or more than 2^154 cents. The
// cases that cancel out show that nothing is lost on the way up or down.
TEST(CentsTotal, SumsEveryFiniteAmountExactly) {
  constexpr float kLargest = std::numeric_limits<float>::max();
  struct Case {
    const char* name;
    std::vector<float> amounts;
    int repeat;  // the amounts are added this many times over
    const char* total;
  };
  const Case cases[] = {
      {"nothing", {}, 1, " 0"},
      {"halves of a cent go to the even cent", {0.125F, 0.375F, 2.5e-3F}, 1, " .5"},
      {"a single cent", {0.01F}, 1, " .01"},
      {"below one dollar, negative", {-0.25F}, 1, "-.25"},
      {"the largest single cancels itself", {kLargest, -kLargest}, 1, " 0"},
      {"past 2^63 cents", {9.2233720e16F, 9.2233720e16F}, 1, " 184467436613926912"},
      {"amounts below 2^62 cents whose sum passes it", {4e16F}, 3, " 120000003270770688"},
      {"and the same below -2^62 cents", {-4e16F}, 3, "-120000003270770688"},
      {"negative, past 2^127 cents", {-kLargest, -kLargest, -kLargest, 0.01F}, 1,
       "-1020847039915586579435112550453550776319.99"},
      {"many amounts near 3.4E+38", {3.4e38F}, 1000, " 339999995214436424907732413799364296704000"},
      {"2^20 times the largest single", {kLargest}, 1 << 20,
       " 356811901908842037705917525901460819610173440"},
      {"and back down to nothing", {kLargest, -kLargest, 3.4e38F, -3.4e38F}, 1 << 16, " 0"},
      {"mixed signs", {-3.4e38F, -3.4e38F, -3.4e38F, -3.4e38F, -3.4e38F, -3.4e38F, -3.4e38F, -0.375F}, 1,
       "-2379999966501054974354126896595550076928.38"},
  };
  for (const Case& c : cases) {
    CentsTotal total;
    for (int i = 0; i < c.repeat; ++i) {
      for (float amount : c.amounts) ASSERT_TRUE(total.Add(amount)) << c.name;
    }
    EXPECT_EQ(total.Text(), c.total) << c.name;
  }
}

// Add reports a refused amount by returning false. The sum is checked afterwards because a caller
// may go on using the total, which must still hold the 12.5 added before.
TEST(CentsTotal, AmountThatIsNoFiniteNumberIsRefusedAndChangesNothing) {
  for (float amount : {std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity(),
                       std::numeric_limits<float>::quiet_NaN(), -std::numeric_limits<float>::quiet_NaN()}) {
    CentsTotal total;
    ASSERT_TRUE(total.Add(12.5F));
    EXPECT_FALSE(total.Add(amount)) << amount;
    EXPECT_EQ(total.Text(), " 12.5") << amount;
  }
}

TEST_F(ReportFixture, MoreCitationsThanASixteenBitCounterHolds) {
  Citation c;
  c.amount = 1.0F;
  c.amount_text = " 1";
  // Just above 32767, the largest value of a signed 16-bit counter, and not a multiple of five:
  // 32771 / 5 is 6554 full pages with one citation left, so the last page is 6555.
  const int count = 32771;
  std::string one = FileOf({c});
  std::string file;
  for (int i = 0; i < count; ++i) file += one;
  WriteBytes("Velmarik", file);
  ASSERT_EQ(Run("P"), 0);
  const std::string& paper = terminal.printed;
  EXPECT_EQ(Occurrences(paper, "Citation number:"), count);
  EXPECT_EQ(Occurrences(paper, "\f"), count / 5 + 1);
  EXPECT_TRUE(paper.ends_with(CitationLines(c) + Line("") + Line("") +
                              Line("Total amount received:  $ 32771 ") + PageLines(6555)));
}

// The first report leaves the printer open, and its last line ends with a break after the form
// feed. The second must therefore match a first report byte for byte, with no line broken early
// because of a column carried over.
TEST_F(ReportFixture, SecondReportStartsAtColumnZeroOnTheOpenPrinter) {
  std::vector<Citation> citations = Numbered(2);
  WriteBytes("Velmarik", FileOf(citations));
  ASSERT_EQ(Run("P"), 0);
  terminal.printed.clear();
  ASSERT_EQ(Run("P"), 0);
  ExpectReport(citations, " 25");
  EXPECT_TRUE(terminal.printer.IsOpen());
}

// Notes the bytes the device holds when each job is finished.
class JobPrinter : public PrinterDevice {
 public:
  void Open() override { ++opens; }
  void Write(const std::uint8_t* data, std::size_t size) override {
    bytes.append(reinterpret_cast<const char*>(data), size);
  }
  // Noting the size at each job end lets a test see whether bytes were still sent afterwards: the
  // noted size must equal the final size.
  void FinishJob() override { bytes_at_job_end.push_back(bytes.size()); }
  void Close() override {}
  std::string bytes;
  std::vector<std::size_t> bytes_at_job_end;
  int opens = 0;
};

TEST(CitationReport, EachReportIsOneJobEndingAfterTheLastFormFeed) {
  TemporaryDirectory directory;
  CurrentDirectory in_directory(directory.Path());
  WriteBytes("Velmarik", FileOf(Numbered(6)));
  auto owned = std::make_unique<JobPrinter>();
  // The channel takes ownership of the device, so a plain pointer is kept for looking at it; it
  // stays valid as long as printer lives.
  JobPrinter* device = owned.get();
  ScriptedKeys keys;
  // Both answers are queued at once, and each call of PrintCitations takes one of them with its
  // Enter. Six citations make two pages, so a job ended at a page break instead of at the report's
  // end would give a wrong count.
  keys.AddText("P\rp\r");
  PrinterChannel printer(std::move(owned));
  HeadlessTerminal no_terminal;
  Console console(keys, printer, no_terminal);
  PrintCitations(console, "Velmarik");
  ASSERT_EQ(device->bytes_at_job_end.size(), 1u);
  EXPECT_EQ(device->bytes_at_job_end[0], device->bytes.size());
  EXPECT_TRUE(device->bytes.ends_with("PAGE  2 \r\n\f\r\n"));
  PrintCitations(console, "Velmarik");
  ASSERT_EQ(device->bytes_at_job_end.size(), 2u);
  EXPECT_EQ(device->bytes_at_job_end[1], device->bytes.size());
  EXPECT_EQ(device->opens, 1);
}

// The citations of a file as odd as it can be: empty and full fields, leading and
// inner blanks, the printable bytes 127 to 255, control bytes in every field, plates
// of every length and number texts of every width and notation.
std::vector<Citation> UnusualCitations() {
  // The number texts are not adjusted to the numbers set below, so these citations serve to
  // compare two ways of printing and not to be checked against ExpectedReport. Every amount has to
  // be finite, or the report would stop before its end.
  std::vector<Citation> citations;
  citations.push_back(Citation{});
  Citation empty;
  for (std::string* field : {&empty.lic, &empty.lis, &empty.liy, &empty.vma, &empty.vmo, &empty.vyr, &empty.vco,
                             &empty.last_name, &empty.first_name, &empty.address, &empty.city, &empty.state,
                             &empty.zip}) {
    *field = "";
  }
  citations.push_back(empty);
  Citation full;
  full.lic = "ABCDEFG";
  full.liy = "99";
  full.vma = "MERZ";
  full.vmo = "S500";
  full.vco = "MAGENTA";
  full.last_name = "VANDERSCHOOTENS";
  full.first_name = "CHRISTOPHR";
  full.address = "1234567890123456789012345";
  full.city = "ABCDEFGHIJKLMNOPQRSTUVWXY";
  full.state = "NY";
  citations.push_back(full);
  Citation blanks;
  blanks.last_name = " O NEIL";
  blanks.first_name = "  ";
  blanks.address = "  4 OAK LANE";
  blanks.city = " X  Y";
  blanks.vmo = " A";
  citations.push_back(blanks);
  Citation high;
  high.last_name = "M\x9aLLER\xe1";
  high.first_name = "\x7f\x80";
  high.city = "\xff\xfe\xfd";
  high.vco = "\xdb\xb0\xb1";
  high.lic = "\xc9\xcd\xbb";
  citations.push_back(high);
  // Each control byte in another field: a carriage return ends the line, a
  // backspace counts back, the others take no column.
  const char controls[] = {0, 1, 8, 9, 10, 12, 13, 27, 31};
  std::string Citation::*fields[] = {&Citation::lic, &Citation::lis, &Citation::liy, &Citation::vma,
                                     &Citation::vmo, &Citation::vyr, &Citation::vco, &Citation::last_name,
                                     &Citation::first_name, &Citation::address, &Citation::city,
                                     &Citation::state};
  std::size_t field = 0;
  for (char control : controls) {
    // Nine control bytes, each once after and once before a letter, make 18 citations. The field
    // moves on every time, so the twelve printed fields all get at least one and the first six get
    // two. The ZIP is left out because it isn't printed.
    for (int repeat = 0; repeat < 2; ++repeat, ++field) {
      Citation c;
      std::string& text = c.*fields[field % std::size(fields)];
      text = std::string(1, 'A') + control;
      if (repeat == 1) text = std::string(1, control) + text.substr(0, 1);
      citations.push_back(c);
    }
  }
  // Backspaces that would let a long field past its column.
  Citation backspaces;
  backspaces.address = std::string(12, '\b') + "ZZZZZZZZZZZZZ";
  citations.push_back(backspaces);
  const char* plates[] = {"", "A", "AB", "ABC", "ABCD", "ABCDE", "ABCDEF", "ABCDEFG"};
  for (const char* plate : plates) {
    Citation c;
    c.lic = plate;
    citations.push_back(c);
  }
  const float numbers[] = {0.0F,      1.0F,       9.0F,        10.0F,  99.0F,   100.0F, 12345.0F,
                           999999.0F, 1000000.0F, 9999999.0F,  1e7F,   1.2345678e7F, 16777216.0F,
                           -5.0F,     1.5F,       0.5F,        1e-8F,  3.4e38F, -0.0F};
  const float amounts[] = {0.0F,   12.5F,      19.99F,      0.01F,       0.125F,  -1.0F, -7.25F,
                           1.0F,   1234567.5F, 9999999.5F,  99999.99F,   16777216.0F, 3.4e38F, 1e-8F,
                           0.375F, 33.33F,     8388607.5F,  -3.4e38F};
  // The two lists differ in length, 19 numbers and 18 amounts, so the shorter one starts again
  // from its beginning and no value of the longer one is dropped.
  const std::size_t count = std::max(std::size(numbers), std::size(amounts));
  for (std::size_t i = 0; i < count; ++i) {
    Citation c;
    c.number = numbers[i % std::size(numbers)];
    c.amount = amounts[i % std::size(amounts)];
    citations.push_back(c);
  }
  return citations;
}

bool HasControlByte(const Citation& c) {
  for (const std::string* field : {&c.lic, &c.lis, &c.liy, &c.vma, &c.vmo, &c.vyr, &c.vco, &c.last_name,
                                   &c.first_name, &c.address, &c.city, &c.state}) {
    for (char byte : *field) {
      // Without the cast, bytes from 128 up would be negative where char is signed and would count
      // as control bytes. Byte 127 is not counted, since it prints like the others.
      if (static_cast<unsigned char>(byte) < 32) return true;
    }
  }
  return false;
}

// A memory printer that gathers statements as a file does.
class FilePacedPrinter : public MemoryPrinter {
 public:
  using MemoryPrinter::MemoryPrinter;
  PrinterPace Pace() const override { return PrinterPace::LargeWrites; }
};

// The report of the file "Velmarik" on a printer of the given pace, with the error
// number it stopped with (0 for none). After a stop the held statements go out, as
// at the program's end.
struct Printout {
  std::string bytes;
  int error = 0;
  int writes = 0;
};

// Both paces use the same file and the same typed answer, so their bytes can differ only through
// the way lines are made and sent, or through the date.
Printout PrintReport(PrinterPace pace) {
  Printout printout;
  std::unique_ptr<MemoryPrinter> device;
  if (pace == PrinterPace::PerStatement) {
    device = std::make_unique<MemoryPrinter>(&printout.bytes);
  } else {
    device = std::make_unique<FilePacedPrinter>(&printout.bytes);
  }
  MemoryPrinter* memory = device.get();
  ScriptedKeys keys;
  keys.AddText("P\r");
  PrinterChannel printer(std::move(device));
  HeadlessTerminal no_terminal;
  Console console(keys, printer, no_terminal);
  try {
    PrintCitations(console, "Velmarik");
  } catch (const ProgramStop& stop) {
    printout.error = stop.error_number;
    // A stop leaves the report without its normal end, so statements still held by the channel are
    // sent here; otherwise the two paces could not be compared after an error.
    printer.SendHeldBytes();
  }
  printer.Close();
  // Read after the channel is closed, so that a write made while closing is counted as well.
  printout.writes = memory->writes;
  return printout;
}

// The lines of a one-citation report's citation: after the header, before the two
// empty lines and the total.
std::string OnlyCitationLines(const std::string& paper) {
  const std::string header_end = "THIS WEEKS CITATIONS:\r\n\r\n";
  const std::size_t start = paper.find(header_end) + header_end.size();
  // The match begins after the amount line's own break, at the breaks of the two empty lines, so
  // the returned text keeps the end of its last line, just as CitationLineBytes writes it.
  const std::size_t end = paper.rfind("\r\n\r\nTotal amount received:");
  return paper.substr(start, end - start);
}

// Compares the bytes built in one piece with what the report printed for the same record. A size
// of 0 means that the lines were not built, which must happen for any control byte, because such a
// byte can change the column that later items start from.
TEST_F(ReportFixture, CitationLinesAreBuiltAsTheirPrintItemsPrintThem) {
  for (const Citation& c : UnusualCitations()) {
    SCOPED_TRACE(CitationLines(c));
    WriteBytes("Velmarik", FileOf({c}));
    terminal.printed.clear();
    ASSERT_EQ(Run("P"), 0);
    char bytes[kReportLinesRoom];
    const std::size_t size = CitationLineBytes(RecordOf(c), bytes);
    if (HasControlByte(c)) {
      // Left to the print items.
      EXPECT_EQ(size, 0u);
    } else {
      EXPECT_EQ(std::string(bytes, size), OnlyCitationLines(terminal.printed));
    }
  }
}

TEST(CitationReport, AReportToAFileIsTheSameWhicheverWayItsLinesAreMade) {
  TemporaryDirectory directory;
  CurrentDirectory in_directory(directory.Path());
  const std::vector<Citation> unusual = UnusualCitations();
  // Numbers of citations around the page ends, and enough for pages of three digits.
  for (std::size_t count : {0u, 1u, 4u, 5u, 6u, 10u, 11u, 1003u}) {
    SCOPED_TRACE(count);
    std::vector<Citation> citations;
    for (std::size_t i = 0; i < count; ++i) citations.push_back(unusual[i % unusual.size()]);
    WriteBytes("Velmarik", FileOf(citations));
    Printout each_statement = PrintReport(PrinterPace::PerStatement);
    Printout gathered = PrintReport(PrinterPace::LargeWrites);
    if (gathered.bytes != each_statement.bytes) {
      // Midnight may have passed between the two.
      each_statement = PrintReport(PrinterPace::PerStatement);
    }
    EXPECT_EQ(gathered.error, 0);
    EXPECT_EQ(gathered.bytes, each_statement.bytes);
    // In writes of 64 KiB or a little more, the last one at the report's end.
    EXPECT_EQ(gathered.writes, static_cast<int>(gathered.bytes.size() / (64 * 1024) + 1));
  }
}

// The 348th citation stops the report. The 347 before it take about 270 bytes apiece, more than 64
// KiB in all, so one large write has already gone out and the rest is still held when the error
// comes. Both parts must reach the paper, in order and complete.
TEST(CitationReport, AReportToAFileThatStopsSendsItsWholeTextBeforeTheStop) {
  TemporaryDirectory directory;
  CurrentDirectory in_directory(directory.Path());
  std::vector<Citation> citations = Numbered(400);
  citations[347].amount = std::numeric_limits<float>::infinity();
  WriteBytes("Velmarik", FileOf(citations));
  Printout each_statement = PrintReport(PrinterPace::PerStatement);
  Printout gathered = PrintReport(PrinterPace::LargeWrites);
  if (gathered.bytes != each_statement.bytes) each_statement = PrintReport(PrinterPace::PerStatement);
  EXPECT_EQ(each_statement.error, 6);
  EXPECT_EQ(gathered.error, 6);
  EXPECT_EQ(gathered.bytes, each_statement.bytes);
  EXPECT_TRUE(gathered.bytes.ends_with("Amount Received: $ 1.#INF \r\n"));
  // Index 347 is the 348th citation. It is printed with its amount line before the stop, and none
  // of the 52 after it may appear.
  EXPECT_EQ(Occurrences(gathered.bytes, "Citation number:"), 348);
}

}  // namespace
}  // namespace velmarik
