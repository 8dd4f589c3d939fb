// Citations as CSV rows: the header, a row of each field kind, columns in any order
// or missing, and the problems of a header or a row, each with its place.
#include "db/citation_csv.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "db/citation_fields.hpp"
#include "db/csv_format.hpp"
#include "db/csv_number.hpp"
#include "db/csv_text.hpp"
#include "tests/unit/citation_files.hpp"

namespace velmarik {
namespace {

using testing::BlankRecord;
using testing::FullRecord;
using testing::RecordBytes;
using testing::SetField;
using testing::StringSource;

constexpr const char* kHeader =
    "LIC,LIS,LIY,VMA,VMO,VYR,VCO,LastName,FirstName,Address,City,State,ZIP,AmountReceived,"
    "CitationNumber\r\n";

// A citation whose last name and address need quotes.
CitationRecord SampleRecord() {
  CitationRecord record = FullRecord();
  SetField(record.LastName, "O\"NEIL");
  SetField(record.Address, "12 MAIN ST, APT 4");
  record.AmountReceived.Set(19.99F);
  return record;
}

// The outcome of reading a whole CSV: the records of the good rows and the problems.
using ReadOutcome = testing::CitationCsvRead;

ReadOutcome ReadCsv(const std::string& csv, std::size_t limit = 100) {
  StringSource source(csv);
  return testing::ReadCitationCsv(source, limit);
}

TEST(CitationCsvTest, HeaderAndRowInRecordOrder) {
  std::string csv;
  AppendCitationHeader(csv);
  EXPECT_EQ(csv, kHeader);
  csv.clear();
  AppendCitationRow(csv, SampleRecord());
  EXPECT_EQ(csv,
            "AB1234,CA,24,FORD,TAUR,19,BLUE,\"O\"\"NEIL\",MARY,\"12 MAIN ST, APT 4\",SPRINGFIELD,IL,"
            "62701,19.99,1001\r\n");
  ReadOutcome outcome = ReadCsv(kHeader + csv);
  ASSERT_EQ(outcome.errors.size(), 0u);
  ASSERT_EQ(outcome.records.size(), 1u);
  EXPECT_EQ(RecordBytes(outcome.records[0]), RecordBytes(SampleRecord()));
}

// The row as its pieces write it, field after field.
std::string RowFromPieces(const CitationRecord& record) {
  const std::string_view texts[] = {
      Stored(record.LIC),      Stored(record.LIS),       Stored(record.LIY),     Stored(record.VMA),
      Stored(record.VMO),      Stored(record.VYR),       Stored(record.VCO),     Stored(record.LastName),
      Stored(record.FirstName), Stored(record.Address), Stored(record.City),    Stored(record.State),
      Stored(record.ZIP)};
  std::string row;
  for (std::string_view stored : texts) {
    std::string text;
    AppendExchangeText(text, stored);
    AppendCsvField(row, text);
    row += ',';
  }
  AppendExchangeSingle(row, record.AmountReceived.Get());
  row += ',';
  AppendExchangeSingle(row, record.CitationNumber.Get());
  return row + "\r\n";
}

TEST(CitationCsvTest, TheRowOfPlainTextIsTheRowOfItsPieces) {
  // Records of printable ASCII take a quicker way than those with other bytes, a
  // comma or a quote; both must give the row of the pieces.
  std::mt19937 random(5);
  const std::string odd_bytes = std::string(",\"\x00\x01\x1F\x7F\x80\xFF=+-@'", 13);
  std::uniform_int_distribution<int> printable(32, 126);
  std::uniform_int_distribution<std::size_t> odd_pick(0, odd_bytes.size() - 1);
  std::uniform_int_distribution<int> percent(0, 99);
  const float numbers[] = {0.0F, -0.0F, 25.0F, 12.5F, 19.99F, 1001.0F, -3.0F, 16777216.0F, 1e-7F};
  std::uniform_int_distribution<std::size_t> number_pick(0, std::size(numbers) - 1);
  for (int round = 0; round < 20000; ++round) {
    CitationRecord record;
    auto* bytes = reinterpret_cast<char*>(&record);
    const int blanks = percent(random);
    const bool plain = round % 2 == 0;
    for (std::size_t i = 0; i < offsetof(CitationRecord, AmountReceived); ++i) {
      bytes[i] = percent(random) < blanks ? ' ' : static_cast<char>(printable(random));
      if (!plain && percent(random) < 3) bytes[i] = odd_bytes[odd_pick(random)];
      if (plain && (bytes[i] == ',' || bytes[i] == '"')) bytes[i] = 'x';
    }
    record.AmountReceived.Set(numbers[number_pick(random)]);
    record.CitationNumber.Set(numbers[number_pick(random)]);
    std::string row;
    AppendCitationRow(row, record);
    ASSERT_EQ(row, RowFromPieces(record)) << round;
    // The way for any record gives the same row.
    char by_field[kMostCitationRowBytes];
    const char* end = WriteCitationRowByField(by_field, record);
    ASSERT_EQ(std::string(by_field, static_cast<std::size_t>(end - by_field)), row) << round;
  }
}

TEST(CitationCsvTest, ColumnsInAnyOrderAndMissingOnesBlankOrZero) {
  ReadOutcome outcome = ReadCsv("CitationNumber,LastName,LIC\nnan,SMITH,XYZ\n7,,\n");
  ASSERT_EQ(outcome.errors.size(), 0u);
  ASSERT_EQ(outcome.records.size(), 2u);
  CitationRecord expected = BlankRecord(0.0F, 0.0F);
  SetField(expected.LIC, "XYZ");
  SetField(expected.LastName, "SMITH");
  std::string first = RecordBytes(outcome.records[0]);
  EXPECT_EQ(first.substr(0, 114), RecordBytes(expected).substr(0, 114));
  EXPECT_TRUE(std::isnan(outcome.records[0].CitationNumber.Get()));
  EXPECT_EQ(RecordBytes(outcome.records[1]), RecordBytes(BlankRecord(7.0F, 0.0F)));
}

// Rows with the columns in record order, as the export writes them, take a quicker
// way than rows with the columns in another order: the same rows in both orders
// give the same records and the same problems. The texts are plain, too long,
// guarded or not ASCII, the numbers short, long, blank or no numbers.
TEST(CitationCsvTest, ARowInRecordOrderReadsAsInAnyOtherOrder) {
  std::mt19937 random(15);
  const std::vector<std::string> names = [] {
    std::vector<std::string> all;
    for (std::size_t field = 0; field < kCitationColumnCount; ++field) all.emplace_back(CitationColumnName(field));
    return all;
  }();
  auto join = [](const std::vector<std::string>& fields) {
    std::string row;
    for (std::size_t i = 0; i < fields.size(); ++i) {
      if (i > 0) row += ',';
      AppendCsvField(row, fields[i]);
    }
    return row + "\r\n";
  };
  std::string in_order = join(names);
  std::vector<std::size_t> order(kCitationColumnCount);
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = (i + 5) % order.size();
  std::vector<std::string> shuffled_names;
  for (std::size_t i : order) shuffled_names.push_back(names[i]);
  std::string shuffled = join(shuffled_names);
  const std::vector<std::string> numbers = {"0", "1001", "-25", "+7", "15.5", "33.33", ".5", "5.", "1234567",
                                            "12345678", "1e3", "", " 25", "NaN", "x", "-0", "0.0000001", "1.2.3"};
  const std::string letters = "ABCDEFGHIJKLMNOPQRSTUVWXYZ abcxyz0123456789.#&/";
  for (int n = 0; n < 3000; ++n) {
    std::vector<std::string> fields;
    for (std::size_t field = 0; field < kCitationColumnCount - 2; ++field) {
      const std::size_t width = kCitationFields[field].size;
      std::string text(random() % 20 == 0 ? width + 1 + random() % 2 : random() % (width + 1), ' ');
      for (char& c : text) c = letters[random() % letters.size()];
      const unsigned kind = random() % 80;
      if (kind == 0 && !text.empty()) text[0] = '=';
      if (kind == 1) text = "'" + text;
      if (kind == 2) text += "\xC3\xA9";
      if (kind == 3) text += "\xE2\x82\xAC";
      if (kind == 4) text += "  ";
      fields.push_back(text);
    }
    for (int number = 0; number < 2; ++number) {
      fields.push_back(random() % 4 == 0 ? numbers[random() % numbers.size()] : std::to_string(random() % 100000));
    }
    in_order += join(fields);
    std::vector<std::string> moved;
    for (std::size_t i : order) moved.push_back(fields[i]);
    shuffled += join(moved);
  }
  const ReadOutcome a = ReadCsv(in_order, 100000);
  const ReadOutcome b = ReadCsv(shuffled, 100000);
  ASSERT_EQ(a.records.size(), b.records.size());
  for (std::size_t i = 0; i < a.records.size(); ++i) {
    const std::string x = RecordBytes(a.records[i]);
    const std::string y = RecordBytes(b.records[i]);
    if (std::isnan(a.records[i].AmountReceived.Get()) || std::isnan(a.records[i].CitationNumber.Get())) continue;
    ASSERT_EQ(x, y) << i;
  }
  ASSERT_EQ(a.count, b.count);
  auto problems = [](const ReadOutcome& outcome) {
    std::vector<std::string> all;
    for (const CitationCsvError& error : outcome.errors) {
      all.push_back(std::to_string(error.line) + " " + error.place + ": " + error.problem);
    }
    std::sort(all.begin(), all.end());
    return all;
  };
  EXPECT_EQ(problems(a), problems(b));
  EXPECT_GT(a.records.size(), 100u);
  EXPECT_GT(a.count, 100);
}

TEST(CitationCsvTest, HeaderProblems) {
  struct Case {
    const char* what;
    std::string csv;
    std::vector<std::string> places;
    std::string problem;  // of the first
  } cases[] = {
      {"unknown column", "LIC,Notes\r\n", {"field 2"}, "no field of a citation is named \"Notes\""},
      {"names are exact", "lic\r\n", {"field 1"}, "no field of a citation is named \"lic\""},
      {"empty name", "LIC,\r\n", {"field 2"}, "no field of a citation is named \"\""},
      {"named twice", "ZIP,LIC,ZIP\r\n", {"field 3"}, "column ZIP is named twice"},
      {"no header: the data's first row", "ABC123,CA\r\n", {"field 1", "field 2"},
       "no field of a citation is named \"ABC123\""},
      {"malformed", "LIC,\"ZIP\r\n", {"field 2"}, "the quote that opens the field is never closed"},
  };
  for (const Case& c : cases) {
    ReadOutcome outcome = ReadCsv(c.csv + "x\r\n");
    ASSERT_EQ(outcome.errors.size(), c.places.size()) << c.what;
    for (std::size_t i = 0; i < c.places.size(); ++i) {
      EXPECT_EQ(outcome.errors[i].line, 1) << c.what;
      EXPECT_EQ(outcome.errors[i].place, c.places[i]) << c.what;
    }
    EXPECT_EQ(outcome.errors[0].problem, c.problem) << c.what;
  }
}

TEST(CitationCsvTest, RowProblemsNameLineAndColumn) {
  struct Case {
    const char* what;
    std::string row;
    std::int64_t line;
    std::string place;
    std::string problem;
  } cases[] = {
      {"text too long", "ABCDEFGH,1,2", 2, "column LIC", "text of 8 characters does not fit the field's 7"},
      {"character not in the code page", "\xE2\x82\xAC,1,2", 2, "column LIC",
       "character U+20AC is not in code page 437"},
      {"not UTF-8", "\xE9,1,2", 2, "column LIC", "the text is not UTF-8"},
      {"a line end in a text", "\"A\nB\",1,2", 2, "column LIC", "character U+000A is not in code page 437"},
      {"not a number", "A,12.50 USD,2", 2, "column AmountReceived", "\"12.50 USD\" is not a number"},
      {"out of range", "A,1,1e39", 2, "column CitationNumber",
       "\"1e39\" is out of the range of a single-precision number"},
      {"too few fields", "A,1", 2, "column CitationNumber", "missing: the row has 2 fields, the header 3"},
      {"too many fields", "A,1,2,3", 2, "field 4", "one field too many: the row has 4 fields, the header 3"},
      {"quote inside a field", "A\"B,1,2", 2, "column LIC",
       "a double quote inside a field that does not begin with one (a quoted field writes its quotes twice)"},
      {"text after a quote", "A,\"1\"2,3", 2, "column AmountReceived", "text after the closing quote of a field"},
      {"unclosed quote", "A,1,\"2", 2, "column CitationNumber", "the quote that opens the field is never closed"},
  };
  for (const Case& c : cases) {
    ReadOutcome outcome = ReadCsv("LIC,AmountReceived,CitationNumber\r\n" + c.row + "\r\n");
    ASSERT_EQ(outcome.errors.size(), 1u) << c.what;
    EXPECT_EQ(outcome.errors[0].line, c.line) << c.what;
    EXPECT_EQ(outcome.errors[0].place, c.place) << c.what;
    EXPECT_EQ(outcome.errors[0].problem, c.problem) << c.what;
    EXPECT_TRUE(outcome.records.empty()) << c.what;
  }
}

// A CSV whose accents a spreadsheet garbled: the first such problem says why.
TEST(CitationCsvTest, TheFirstGarbledAccentAddsTheCharsetHint) {
  ReadOutcome outcome = ReadCsv(
      "LIC,LastName,City\r\n"
      "\xE2\x82\xAC,SMITH,X\r\n"                       // "€": no hint
      "A,M\xC3\x83\xC2\xBCLLER,G\xC3\x83\xC2\xB6TEBORG\r\n"  // "MÃ¼LLER", "GÃ¶TEBORG"
      "B,REN\xC3\x83\xE2\x80\xB0,X\r\n");             // "RENÃ‰"
  ASSERT_EQ(outcome.errors.size(), 4u);
  EXPECT_EQ(outcome.errors[0].problem, "character U+20AC is not in code page 437");
  EXPECT_EQ(outcome.errors[1].problem,
            "character U+00C3 is not in code page 437; the accents look garbled by a wrong character "
            "set: open the CSV as UTF-8 (in LibreOffice, Character set \"Unicode (UTF-8)\"; see the README)");
  EXPECT_EQ(outcome.errors[2].problem, "character U+00C3 is not in code page 437");
  EXPECT_EQ(outcome.errors[3].problem, "character U+00C3 is not in code page 437");
}

TEST(CitationCsvTest, AProblemNamesTheLineItsFieldBeginsOn) {
  ReadOutcome outcome = ReadCsv("LIC,AmountReceived,CitationNumber\r\n\"A\nB\",1,\"\n\n1e39\"\r\n");
  ASSERT_EQ(outcome.errors.size(), 2u);
  EXPECT_EQ(outcome.errors[0].line, 2);
  EXPECT_EQ(outcome.errors[1].line, 3);
  EXPECT_EQ(outcome.errors[1].problem, "\"??1e39\" is not a number");
}

TEST(CitationCsvTest, EveryFieldOfARowIsCheckedAndOnlyTheFirstProblemsListed) {
  ReadOutcome outcome = ReadCsv("LIS,ZIP,AmountReceived\r\nCAL,123456,x\r\nOK,1,1\r\n", 2);
  EXPECT_EQ(outcome.count, 3);
  ASSERT_EQ(outcome.errors.size(), 2u);
  EXPECT_EQ(outcome.errors[0].place, "column LIS");
  EXPECT_EQ(outcome.errors[1].place, "column ZIP");
  EXPECT_EQ(outcome.records.size(), 1u);
}

// The problems of a CSV read in parts, each part's added to those before with the
// lines before it, are those of the CSV read whole: the same listed up to the limit,
// the same lines, the same count, and the charset hint on the first problem it
// explains only, wherever the parts are cut and whether that problem was listed.
TEST(CitationCsvTest, TheProblemsOfPartsAddedLaterAreThoseOfTheWhole) {
  const std::string header = "LIS,LastName,AmountReceived\r\n";
  const std::vector<std::string> rows = {
      "CA,SMITH,x\r\n",                       // a number that is not one
      "CAL,\"TWO\nLINES\",1\n",              // two problems, over two lines
      "CA,M\xC3\x83\xC2\xBCLLER,1\r\n",         // the first garbled accent: the hint
      "\r\n",
      "CA,SMITH,1\r\n",
      "CA,REN\xC3\x83\xE2\x80\xB0,1\r",          // garbled too, but the hint was given
      "CA,\xE2\x82\xAC,2\r\n",                 // not in the code page, no hint
      "C\"A,SMITH,1\n",                       // malformed
      "CA,G\xC3\x83\xC2\xB6TE,y\r\n",           // garbled and not a number
  };
  CitationCsvLayout layout;
  {
    CitationCsvErrors header_errors(1);
    StringSource source(header);
    CsvReader reader(source);
    CsvRow row;
    ASSERT_TRUE(reader.ReadRow(row));
    ASSERT_TRUE(layout.ReadHeader(row, header_errors));
  }
  // Reads rows [first, last) apart, as from the start of a row, into `errors`; the
  // lines they hold.
  auto read_rows = [&](std::size_t first, std::size_t last, CitationCsvErrors& errors) {
    std::string bytes;
    for (std::size_t row = first; row < last; ++row) bytes += rows[row];
    CsvReader reader(std::string_view(bytes), CsvStart::AtRow);
    CsvRow row;
    CitationRecord record;
    while (reader.ReadRow(row)) layout.ReadRow(row, record, errors);
    return reader.Line() - 1;
  };
  for (std::size_t limit : {std::size_t{1}, std::size_t{2}, std::size_t{3}, std::size_t{5}, std::size_t{20}}) {
    CitationCsvErrors whole(limit);
    read_rows(0, rows.size(), whole);
    for (std::size_t first_cut = 0; first_cut <= rows.size(); ++first_cut) {
      for (std::size_t second_cut = first_cut; second_cut <= rows.size(); ++second_cut) {
        const std::string what = "limit " + std::to_string(limit) + ", cut before rows " +
                                 std::to_string(first_cut) + " and " + std::to_string(second_cut);
        // The header's line comes before the rows.
        CitationCsvErrors parts(limit);
        std::int64_t lines = 1;
        const std::size_t cuts[] = {0, first_cut, second_cut, rows.size()};
        for (std::size_t part = 0; part + 1 < std::size(cuts); ++part) {
          CitationCsvErrors found(limit);
          const std::int64_t part_lines = read_rows(cuts[part], cuts[part + 1], found);
          parts.AddLater(std::move(found), lines);
          lines += part_lines;
        }
        ASSERT_EQ(parts.Count(), whole.Count()) << what;
        ASSERT_EQ(parts.Listed().size(), whole.Listed().size()) << what;
        for (std::size_t i = 0; i < whole.Listed().size(); ++i) {
          const CitationCsvError& a = whole.Listed()[i];
          const CitationCsvError& b = parts.Listed()[i];
          EXPECT_EQ(b.line - 1, a.line) << what << ", problem " << i;
          EXPECT_EQ(b.place, a.place) << what << ", problem " << i;
          EXPECT_EQ(b.problem, a.problem) << what << ", problem " << i;
          EXPECT_EQ(b.charset_hint, a.charset_hint) << what << ", problem " << i;
        }
        // The hint was given, listed or not: it is not given again.
        EXPECT_FALSE(parts.TakeCharsetHint()) << what;
      }
    }
  }
}

}  // namespace
}  // namespace velmarik
