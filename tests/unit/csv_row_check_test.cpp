// The check of an import's rows in pieces on threads gives exactly what reading them
// one after the other gives: the same problems listed, with their lines, places and
// the charset hint, the same count of problems and of rows, and the same records
// spooled. Random CSVs of every kind of row are checked at piece sizes from one byte
// to the defaults and with up to five threads, the pieces read by the program's
// thread and by the threads from a regular file, and CSVs made for each way the
// check goes back to reading in order: no place to cut, a row longer than a piece,
// a malformed quote that makes a piece's reading end inside a row, and a file that
// changes between two pieces.
#include "ops/csv_row_check.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "db/citation_fields.hpp"
#include "db/csv_format.hpp"
#include "ops/citation_import.hpp"
#include "tests/unit/row_check_outcome.hpp"
#include "tests/unit/test_support.hpp"

namespace velmarik {
namespace {

using testing::CheckRowsOf;
using testing::Letters;
using testing::RowCheckDifference;
using testing::RowCheckOutcome;
using testing::RowCheckWay;

// The columns of a header, as places in the record's fields.
struct HeaderShape {
  const char* what;
  std::vector<std::size_t> fields;
};
const HeaderShape kHeaders[] = {
    {"the export's order", {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14}},
    {"another order, columns missing", {14, 7, 0, 13, 9, 10, 12}},
    {"one short text", {1}},
    {"two short texts", {12, 1}},
};

// What a row of a random CSV holds.
enum class RowKind {
  Good,
  TextTooLong,
  NotInCodePage,
  GarbledAccent,    // a text that a spreadsheet read in the wrong character set
  BadNumber,
  TooFewFields,
  TooManyFields,
  LineEndInQuotes,  // a text with a LF, CR LF or CR inside its quotes
  ByteOrderMarkFirst,  // the bytes of a byte order mark begin the row
  EmptyLine,
  QuoteInsideField,
  TextAfterQuote,
  FieldTooLong,     // past kCsvMostFieldBytes
  OverMostFields,   // past kCsvMostFields
};
struct KindWeight {
  RowKind kind;
  unsigned weight;
};
const KindWeight kRowKinds[] = {
    {RowKind::Good, 30},          {RowKind::TextTooLong, 1},   {RowKind::NotInCodePage, 1},
    {RowKind::GarbledAccent, 1},  {RowKind::BadNumber, 1},     {RowKind::TooFewFields, 1},
    {RowKind::TooManyFields, 1},  {RowKind::LineEndInQuotes, 2}, {RowKind::ByteOrderMarkFirst, 1},
    {RowKind::EmptyLine, 2},      {RowKind::QuoteInsideField, 2}, {RowKind::TextAfterQuote, 1},
    {RowKind::FieldTooLong, 1},   {RowKind::OverMostFields, 1},
};

// Makes CSVs of citations at random, from one seed.
class CsvMaker {
 public:
  explicit CsvMaker(std::uint32_t seed) : random_(seed) {}

  // A header and up to `most_rows` rows; with `clean`, only good rows and empty lines.
  std::string Csv(std::size_t most_rows, bool clean) {
    const HeaderShape& header = kHeaders[random_() % std::size(kHeaders)];
    // Line ends: CR LF, LF, CR alone, or any of them for each line.
    style_ = random_() % 4;
    std::string csv = random_() % 8 == 0 ? "\xEF\xBB\xBF" : "";
    for (std::size_t column = 0; column < header.fields.size(); ++column) {
      if (column > 0) csv += ',';
      csv += kCitationFields[header.fields[column]].name;
    }
    csv += LineEnd();
    const std::size_t rows = random_() % (most_rows + 1);
    for (std::size_t row = 0; row < rows; ++row) {
      csv += Row(header.fields, clean ? (random_() % 8 == 0 ? RowKind::EmptyLine : RowKind::Good) : Kind());
    }
    if (!clean) {
      switch (random_() % 6) {
        case 0: csv += "\"an unclosed quote\nat the end"; break;
        case 1: csv += "no line end at the end"; break;
        default: break;
      }
    }
    return csv;
  }

 private:
  std::string LineEnd() {
    static const char* const kEnds[] = {"\r\n", "\n", "\r"};
    return kEnds[style_ < 3 ? style_ : random_() % 3];
  }

  RowKind Kind() {
    unsigned total = 0;
    for (const KindWeight& kind : kRowKinds) total += kind.weight;
    unsigned pick = random_() % total;
    for (const KindWeight& kind : kRowKinds) {
      if (pick < kind.weight) return kind.kind;
      pick -= kind.weight;
    }
    return RowKind::Good;
  }

  // A field that fits its column, as the CSV writes it.
  std::string GoodField(const CitationField& field) {
    std::string text;
    if (field.number) {
      static const char* const kNumbers[] = {"12.5", "0", "1001", "", "-3", "7.25"};
      text = kNumbers[random_() % std::size(kNumbers)];
    } else {
      // Texts with a comma or quotes too, so that they are quoted, the quotes doubled.
      static const char* const kTexts[] = {"", "A,B", "O\"N", "\"", ",", " X "};
      text = random_() % 2 == 0 ? Letters(1 + random_() % field.size) : kTexts[random_() % std::size(kTexts)];
      if (text.size() > field.size) text.resize(field.size);
    }
    std::string written;
    AppendCsvField(written, text);
    return written;
  }

  // A column of `fields` that holds a text (or a number), at random; the first column
  // when there is none.
  std::size_t ColumnOf(const std::vector<std::size_t>& fields, bool number) {
    std::vector<std::size_t> columns;
    for (std::size_t column = 0; column < fields.size(); ++column) {
      if (kCitationFields[fields[column]].number == number) columns.push_back(column);
    }
    return columns.empty() ? 0 : columns[random_() % columns.size()];
  }

  std::string Row(const std::vector<std::size_t>& fields, RowKind kind) {
    std::vector<std::string> row;
    for (std::size_t field : fields) row.push_back(GoodField(kCitationFields[field]));
    const std::size_t text = ColumnOf(fields, false);
    const std::size_t any = random_() % fields.size();
    auto put = [&](std::size_t column, std::string_view value) {
      row[column].clear();
      AppendCsvField(row[column], value);
    };
    switch (kind) {
      case RowKind::Good: break;
      case RowKind::TextTooLong: put(text, Letters(kCitationFields[fields[text]].size + 1)); break;
      case RowKind::NotInCodePage: put(text, "\xE2\x82\xAC"); break;
      case RowKind::GarbledAccent: put(text, "\xC3\x83\xC2\xBC"); break;  // "Ã¼" for "ü"
      case RowKind::BadNumber: put(ColumnOf(fields, true), "12.50 USD"); break;
      case RowKind::TooFewFields: row.pop_back(); break;
      case RowKind::TooManyFields: row.emplace_back("X"); break;
      case RowKind::LineEndInQuotes: {
        static const char* const kTexts[] = {"A\nB", "A\r\nB", "A\rB", "\n"};
        put(text, kTexts[random_() % std::size(kTexts)]);
        break;
      }
      case RowKind::ByteOrderMarkFirst: row[0].insert(0, "\xEF\xBB\xBF"); break;
      case RowKind::EmptyLine: row.assign(1, ""); break;
      case RowKind::QuoteInsideField: row[any] = "A\"B"; break;
      case RowKind::TextAfterQuote: row[any] = random_() % 2 == 0 ? "\"A\"B" : "\"A\nB\"C"; break;
      case RowKind::FieldTooLong:
        row[any] = random_() % 2 == 0 ? std::string(kCsvMostFieldBytes + 1, 'x')
                                       : "\"\n" + std::string(kCsvMostFieldBytes, 'x') + "\"";
        break;
      case RowKind::OverMostFields: row.assign(kCsvMostFields + 1, "f"); break;
    }
    std::string line;
    for (std::size_t column = 0; column < row.size(); ++column) {
      if (column > 0) line += ',';
      line += row[column];
    }
    return line + LineEnd();
  }

  std::mt19937 random_;
  unsigned style_ = 0;
};

// The bytes of a CSV shown in a failure message, its line ends and other bytes
// beyond printable ASCII written out.
std::string Shown(const std::string& csv) {
  std::string shown;
  for (char c : csv.substr(0, 2000)) {
    if (c == '\r') {
      shown += "\\r";
    } else if (c == '\n') {
      shown += "\\n\n";
    } else if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) >= 0x7F) {
      static const char kDigits[] = "0123456789ABCDEF";
      shown += "\\x";
      shown += kDigits[static_cast<unsigned char>(c) >> 4];
      shown += kDigits[static_cast<unsigned char>(c) & 15];
    } else {
      shown += c;
    }
  }
  return shown;
}

// The pieces the check is tried with: a byte, a few, some rows, a row of the
// export or more, a field past its bound, and (0) the import's own.
const std::size_t kPieceBytes[] = {1, 2, 7, 64, 300, 4096, 0};
// The threads, each with a spool of a stream for each thread, or of more streams.
struct Threads {
  std::size_t threads;
  std::size_t streams;
};
const Threads kThreads[] = {{0, 1}, {1, 1}, {3, 3}, {5, 5}, {2, 5}};

// Checks the rows of `csv` in pieces of each size with each count of threads, and
// in pieces of each of `more_pieces` with one count of threads after the other, read
// by the program's thread and by the threads from a file, against reading them one
// after the other.
void ExpectTheRowsOfReadingInOrder(const std::string& csv, std::size_t limit, std::uint32_t seed,
                                   const std::vector<std::size_t>& more_pieces = {}) {
  const RowCheckOutcome expected = CheckRowsOf(csv, seed, limit, RowCheckWay{});
  ASSERT_TRUE(expected.header_read) << Shown(csv);
  std::vector<std::pair<std::size_t, Threads>> shapes;
  for (std::size_t piece_bytes : kPieceBytes) {
    for (const Threads& threads : kThreads) shapes.emplace_back(piece_bytes, threads);
  }
  for (std::size_t piece = 0; piece < more_pieces.size(); ++piece) {
    shapes.emplace_back(more_pieces[piece], kThreads[piece % std::size(kThreads)]);
  }
  // Reads of each bound in turn, so that each piece size meets a reader that holds a
  // little after the header and one that holds much.
  std::uint32_t read_seed = seed;
  for (const bool from_file : {false, true}) {
    for (const auto& [piece_bytes, threads] : shapes) {
      // Every other shape writes the records straight to a new database file.
      const bool into_new_file = (read_seed % 2) == 1;
      // Each piece of a file looks for its cuts in 16 KiB of it: a file is cut in at
      // most a hundred pieces, not read over thousands of times.
      if (from_file && piece_bytes > 0 && piece_bytes * 100 < csv.size()) continue;
      RowCheckShape shape{.threads = threads.threads};
      if (piece_bytes > 0) shape.piece_bytes = shape.file_piece_bytes = piece_bytes;
      const RowCheckWay way{shape, threads.streams, from_file, into_new_file};
      const std::string difference = RowCheckDifference(expected, CheckRowsOf(csv, ++read_seed, limit, way));
      ASSERT_EQ(difference, "") << "pieces of " << (from_file ? shape.file_piece_bytes : shape.piece_bytes) << " bytes"
                                << (from_file ? " read from a file" : "")
                                << (into_new_file ? " into a new database file" : "")
                                << ", " << threads.threads << " threads, " << threads.streams
                                << " streams, at most " << limit << " problems listed, CSV:\n"
                                << Shown(csv);
    }
  }
}

class CsvRowCheckTest : public ::testing::Test {
 protected:
  testing::TemporaryDirectory directory_;
  testing::EnvironmentVariable tmpdir_{"TMPDIR", directory_.Path().c_str()};
};

TEST_F(CsvRowCheckTest, RandomCsvsGiveTheOutcomeOfReadingInOrder) {
  CsvMaker maker(41);
  std::mt19937 random(43);
  for (int round = 0; round < 24; ++round) {
    const bool clean = round % 3 == 0;
    const std::string csv = maker.Csv(round % 10 == 0 ? 150 : 40, clean);
    const std::size_t limit = round % 4 == 1 ? 3 : kListedImportErrors;
    // And a size between the others, different for each CSV.
    ExpectTheRowsOfReadingInOrder(csv, limit, 100 + round, {8 + random() % 200, 8 + random() % 200});
    if (::testing::Test::HasFatalFailure()) return;
  }
}

// Each way back to reading in order, and the rows that must read the same whatever
// the pieces are: every piece size near the rows' is tried.
TEST_F(CsvRowCheckTest, CsvsThatTakeTheCheckBackToReadingInOrder) {
  std::string many_rows;
  for (int row = 0; row < 40; ++row) many_rows += "CA,1\n";
  struct Case {
    const char* what;
    std::string csv;
  } cases[] = {
      {"CR alone ends each line: no place to cut", [] {
         std::string csv = "LIS,AmountReceived\r";
         for (int row = 0; row < 60; ++row) csv += row == 30 ? "CAL,x\r" : "CA,1\r";
         return csv;
       }()},
      {"CR alone, in more bytes than a cut is looked for in", [] {
         std::string csv = "LIS,AmountReceived\r";
         for (int row = 0; row < 5000; ++row) csv += row == 4000 ? "CAL,x\r" : "CA,1\r";
         return csv + "CA,1\n";
       }()},
      {"a row longer than the piece", "LIS,AmountReceived\n" + many_rows + "CA,\"" + std::string(500, '1') +
                                          "\"\n" + many_rows + "TOOLONG,1\n" + many_rows},
      // The quote inside the first field makes the quotes counted from there odd:
      // the LF inside the quoted field that follows looks like a row's end.
      {"a malformed quote: a piece ends inside a quoted field",
       "LIS,AmountReceived\n" + many_rows + "C\"A,1\n\"C\nA\",1\n" + many_rows + "C\"A,1\n\"C\nA\",1\nCA,2\n"},
      {"the same with the quoted field's LF in every other row",
       "LIS,AmountReceived\nC\"A,1\n" + [] {
         std::string rows;
         for (int row = 0; row < 30; ++row) rows += row % 2 == 0 ? "\"C\nA\",1\n" : "CA,1\n";
         return rows;
       }()},
      {"an unclosed quote at the end", "LIS,AmountReceived\n" + many_rows + "CA,\"1\n" + many_rows},
      // A row that begins with the bytes of a byte order mark, after the cut: the
      // mark is a character of the row, not skipped as at the start of the CSV.
      {"rows that begin with a byte order mark",
       "\xEF\xBB\xBFLIS,AmountReceived\n" + many_rows + "\xEF\xBB\xBF" "CA,1\n" + many_rows +
           "\xEF\xBB\xBF,1\n\xEF\xBB\xBF" "CA,1\n"},
      {"more than 20 problems, a hint among them and after them", [] {
         std::string csv = "LIS,LastName,AmountReceived\n";
         for (int row = 0; row < 30; ++row) csv += row == 25 ? "CA,\xC3\x83\xC2\xBC,1\n" : "CAL,SMITH,x\n";
         for (int row = 0; row < 30; ++row) csv += row % 3 == 0 ? "CA,M\xC3\x83\xC2\xBC,1\n" : "CA,SMITH,1\n";
         return csv;
       }()},
  };
  std::vector<std::size_t> near_rows;
  for (std::size_t piece_bytes = 3; piece_bytes <= 24; ++piece_bytes) near_rows.push_back(piece_bytes);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ExpectTheRowsOfReadingInOrder(c.csv, kListedImportErrors, 7, near_rows);
  }
}

// A file that changes while its rows are checked: a row end in the piece just taken
// is written over before the next piece is looked for, so that the next piece does
// not begin where the one before ended. The rest is then read row by row from where
// the pieces taken end, and the outcome is that of the CSV as the pieces read it.
TEST_F(CsvRowCheckTest, APieceThatDoesNotBeginWhereTheOneBeforeEndedIsReadOnInOrder) {
  const std::string header = "LIS,AmountReceived\n";
  std::string csv = header;
  for (int row = 0; row < 20; ++row) csv += "CA," + std::to_string(row % 10) + "\n";
  const RowCheckOutcome expected = CheckRowsOf(csv, 3, kListedImportErrors, RowCheckWay{});
  ASSERT_EQ(expected.rows, 20);
  // Pieces of 12 bytes: the first ends after the LF of its third row, at or after
  // its 12th byte; the second is looked for from there.
  const off_t third_row_end = static_cast<off_t>(header.size() + 3 * 5 - 1);
  for (std::uint32_t seed = 0; seed < 4; ++seed) {
    int pieces = 0;
    const RowCheckWay way{RowCheckShape{.file_piece_bytes = 12, .threads = 0}, 1, true};
    auto write_over_the_row_end = [&](int file) {
      if (++pieces == 1) {
        ASSERT_EQ(pwrite(file, "X", 1, third_row_end), 1);
      }
    };
    EXPECT_EQ(RowCheckDifference(expected, CheckRowsOf(csv, seed, kListedImportErrors, way, write_over_the_row_end)),
              "")
        << seed;
    EXPECT_GE(pieces, 1) << seed;
  }
}

// The count of rows and the problems' lines are those of the whole CSV, and the
// records those of its rows, in order: the check in order itself, on a case where
// each is known.
TEST_F(CsvRowCheckTest, TheCheckInOrderCountsTheRowsAndTheLinesOfTheWholeCsv) {
  const std::string csv = "LIS,AmountReceived\r\nCA,1\r\n\r\n\"N\nY\",2\nCAL,3\rTX,x\r\n";
  const RowCheckShape shape{.piece_bytes = 5, .file_piece_bytes = 5, .threads = 2};
  for (const RowCheckWay& way : {RowCheckWay{}, RowCheckWay{shape, 2}, RowCheckWay{shape, 2, true}}) {
    const RowCheckOutcome outcome = CheckRowsOf(csv, 1, kListedImportErrors, way);
    EXPECT_EQ(outcome.rows, 4);
    EXPECT_EQ(outcome.count, 3);
    ASSERT_EQ(outcome.errors.size(), 3u);
    EXPECT_EQ(outcome.errors[0].line, 4);
    EXPECT_EQ(outcome.errors[0].place, "column LIS");
    EXPECT_EQ(outcome.errors[1].line, 6);
    EXPECT_EQ(outcome.errors[2].line, 7);
    EXPECT_EQ(outcome.errors[2].place, "column AmountReceived");
    ASSERT_GE(outcome.records.size(), 1u);
    CitationRecord first = testing::BlankRecord(0.0F, 1.0F);
    testing::SetField(first.LIS, "CA");
    EXPECT_EQ(outcome.records[0], testing::RecordBytes(first));
  }
}

}  // namespace
}  // namespace velmarik
