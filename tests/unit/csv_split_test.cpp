// Where a CSV is cut into pieces: after the last LF outside quotes, as the quotes
// before it tell; and for well-formed CSVs at random, a cut that the reader agrees
// with: the piece before it reads to the start of a row, and the rows of the two
// pieces are the rows of the whole.
#include "db/csv_split.hpp"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "db/csv_format.hpp"

namespace velmarik {
namespace {

TEST(CsvSplitTest, TheLastLineFeedOutsideQuotes) {
  struct Case {
    const char* what;
    std::string bytes;
    std::size_t cut;
  } cases[] = {
      {"nothing", "", 0},
      {"no LF", "a,b", 0},
      {"one row", "a,b\n", 4},
      {"after the last LF", "a\nb\nc", 4},
      {"only line ends", "\n\n", 2},
      {"CR LF", "a\r\nb\r\n", 6},
      {"CR LF, then part of a row", "a\r\nb\r", 3},
      {"CR alone ends no piece", "a\rb\r", 0},
      {"a LF inside quotes", "\"a\nb\"\n", 6},
      {"a LF inside quotes, the quote not closed yet", "x\n\"a\nb", 2},
      {"the quote of the first row not closed", "\"a\nb", 0},
      {"doubled quotes", "\"a\"\"\nb\"\n", 8},
      {"an empty quoted field", "\"\"\n", 3},
      {"a quote alone, doubled inside quotes", "\"\"\"\"\n\"\"\"\n", 5},
      {"quoted fields with commas", "\"a,\n\",\"b\n,\",c\nd", 14},
      // Quotes are only counted: one inside a field that does not begin with one
      // (a malformed row) counts as the opening of a quoted field.
      {"a quote inside an unquoted field", "a\"b\nc\n", 0},
      {"two of them", "a\"b\nc\"d\ne", 8},
  };
  for (const Case& c : cases) EXPECT_EQ(CsvSplitPoint(c.bytes), c.cut) << c.what;
}

// A row as read, its fields copied out of the reader's buffers, its lines counted
// from the start of the whole.
struct ReadRow {
  std::vector<std::string> fields;
  std::vector<std::int64_t> field_lines;
  std::int64_t line = 0;
  bool operator==(const ReadRow&) const = default;
};

struct ReadPiece {
  std::vector<ReadRow> rows;
  std::int64_t lines = 0;  // the line ends read
  bool at_row_start = false;
};

ReadPiece ReadAll(std::string_view bytes, std::int64_t lines_before) {
  CsvReader reader(bytes, CsvStart::AtRow);
  ReadPiece piece;
  CsvRow row;
  while (reader.ReadRow(row)) {
    EXPECT_EQ(row.fault, CsvFault::None);
    ReadRow& read = piece.rows.emplace_back();
    read.fields.assign(row.fields.begin(), row.fields.end());
    for (std::int64_t line : row.field_lines) read.field_lines.push_back(lines_before + line - 1);
    read.line = lines_before + row.line - 1;
  }
  piece.lines = reader.Line() - 1;
  piece.at_row_start = reader.AtRowStart();
  return piece;
}

// A well-formed CSV at random: fields of commas, quotes and line ends of every
// kind, rows ended by CR LF, LF or CR, empty lines, and a last row with or without
// its line end. Beside it, the end of each line that ends with a LF outside quotes.
struct RandomCsv {
  std::string bytes;
  std::vector<std::size_t> row_ends;
};

RandomCsv MakeCsv(std::mt19937& random) {
  static const std::string kAlphabet = "ab ,\"\r\n";
  static const char* const kLineEnds[] = {"\r\n", "\n", "\r"};
  RandomCsv csv;
  for (int rows = 1 + random() % 12; rows > 0; --rows) {
    if (random() % 6 == 0) {
      csv.bytes += '\n';
      csv.row_ends.push_back(csv.bytes.size());
    }
    const std::size_t width = 1 + random() % 4;
    for (std::size_t field = 0; field < width; ++field) {
      if (field > 0) csv.bytes += ',';
      std::string text;
      for (int length = random() % 5; length > 0; --length) text += kAlphabet[random() % kAlphabet.size()];
      // A row of one empty field would be an empty line.
      if (width == 1 && text.empty()) text = "a";
      AppendCsvField(csv.bytes, text);
    }
    if (rows == 1 && random() % 3 == 0) break;
    csv.bytes += kLineEnds[random() % 3];
    if (csv.bytes.back() == '\n') csv.row_ends.push_back(csv.bytes.size());
  }
  return csv;
}

TEST(CsvSplitTest, ReadingAgreesWithTheCutOfEveryWellFormedCsv) {
  std::mt19937 random(29);
  for (int round = 0; round < 150; ++round) {
    const RandomCsv csv = MakeCsv(random);
    const ReadPiece whole = ReadAll(csv.bytes, 0);
    // A cut in any first bytes, as a piece of that size would be cut.
    for (std::size_t size = 0; size <= csv.bytes.size(); ++size) {
      const std::size_t cut = CsvSplitPoint(std::string_view(csv.bytes).substr(0, size));
      std::size_t last_row_end = 0;
      for (std::size_t end : csv.row_ends) {
        if (end <= size) last_row_end = end;
      }
      ASSERT_EQ(cut, last_row_end) << "round " << round << ", in the first " << size << " bytes of " << csv.bytes;
      if (cut == 0) continue;
      const ReadPiece first = ReadAll(std::string_view(csv.bytes).substr(0, cut), 0);
      EXPECT_TRUE(first.at_row_start) << "round " << round << ", cut " << cut;
      ReadPiece rows = first;
      const ReadPiece rest = ReadAll(std::string_view(csv.bytes).substr(cut), first.lines);
      rows.rows.insert(rows.rows.end(), rest.rows.begin(), rest.rows.end());
      ASSERT_EQ(rows.rows, whole.rows) << "round " << round << ", cut " << cut << " of " << csv.bytes;
      EXPECT_EQ(first.lines + rest.lines, whole.lines) << "round " << round << ", cut " << cut;
    }
  }
}

}  // namespace
}  // namespace velmarik
