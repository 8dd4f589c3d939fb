// Rows of comma-separated values written and read: the quoting cases, the faults of
// malformed rows with their lines, line ends of every kind, and input that arrives
// a byte at a time.
#include "db/csv_format.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "tests/unit/citation_files.hpp"

namespace velmarik {
namespace {

using testing::StringSource;

// A row as read, its fields copied out of the reader's buffers.
struct ReadRow {
  std::vector<std::string> fields;
  std::vector<std::int64_t> field_lines;
  std::int64_t line = 0;
  CsvFault fault = CsvFault::None;
  std::size_t fault_field = 0;
  std::int64_t fault_line = 0;
  // After the row: whether the reader stands at a row start, and its line.
  bool at_row_start = false;
  std::int64_t next_line = 0;
};

std::vector<ReadRow> ReadRows(CsvReader& reader) {
  std::vector<ReadRow> rows;
  CsvRow row;
  while (reader.ReadRow(row)) {
    rows.push_back({std::vector<std::string>(row.fields.begin(), row.fields.end()), row.field_lines, row.line,
                    row.fault, row.fault_field, row.fault_line, reader.AtRowStart(), reader.Line()});
  }
  return rows;
}

std::vector<ReadRow> ReadAll(const std::string& input, std::size_t chunk = std::string::npos,
                             CsvStart start = CsvStart::AtInput) {
  StringSource source(input, chunk);
  CsvReader reader(source, start);
  return ReadRows(reader);
}

// The same with the reader of a whole input, which reads it in place.
std::vector<ReadRow> ReadInPlace(const std::string& input, CsvStart start = CsvStart::AtInput) {
  CsvReader reader(std::string_view(input), start);
  return ReadRows(reader);
}

std::string Row(const std::vector<std::string>& fields) {
  std::string row;
  for (std::size_t i = 0; i < fields.size(); ++i) {
    if (i > 0) row += kCsvSeparator;
    AppendCsvField(row, fields[i]);
  }
  return row + std::string(kCsvLineEnd);
}

TEST(CsvFormatTest, FieldsAreQuotedOnlyWhenTheyMustBe) {
  struct Case {
    std::string field;
    std::string written;
  } cases[] = {
      {"", ""},
      {"MILLER", "MILLER"},
      {" leading and trailing ", " leading and trailing "},
      {"12 Main St, Apt 4", "\"12 Main St, Apt 4\""},
      {"say \"hi\"", "\"say \"\"hi\"\"\""},
      {"\"", "\"\"\"\""},
      {"two\r\nlines", "\"two\r\nlines\""},
      {"line\nfeed", "\"line\nfeed\""},
      {"carriage\rreturn", "\"carriage\rreturn\""},
      {"a,\"b\"\n", "\"a,\"\"b\"\"\n\""},
      {"it's", "it's"},
      {"\xE2\x90\x80\xC3\xA9", "\xE2\x90\x80\xC3\xA9"},
  };
  for (const Case& c : cases) {
    std::string row;
    AppendCsvField(row, c.field);
    EXPECT_EQ(row, c.written) << c.field;
    std::vector<ReadRow> rows = ReadAll(Row({c.field, "end"}));
    ASSERT_EQ(rows.size(), 1u) << c.field;
    EXPECT_EQ(rows[0].fault, CsvFault::None);
    EXPECT_EQ(rows[0].fields, (std::vector<std::string>{c.field, "end"}));
  }
}

TEST(CsvFormatTest, RowsAndTheLinesTheyBeginOn) {
  struct Case {
    const char* what;
    std::string input;
    std::vector<std::vector<std::string>> rows;
    std::vector<std::int64_t> lines;
  } cases[] = {
      {"CR LF", "a,b\r\nc,d\r\n", {{"a", "b"}, {"c", "d"}}, {1, 2}},
      {"LF alone", "a,b\nc,d\n", {{"a", "b"}, {"c", "d"}}, {1, 2}},
      {"CR alone", "a,b\rc,d\r", {{"a", "b"}, {"c", "d"}}, {1, 2}},
      {"no line end at the end", "a,b\r\nc,d", {{"a", "b"}, {"c", "d"}}, {1, 2}},
      {"empty fields", ",,\r\n,\r\n", {{"", "", ""}, {"", ""}}, {1, 2}},
      {"empty lines are skipped", "\r\na\r\n\r\n\nb\r\n\r\n", {{"a"}, {"b"}}, {2, 5}},
      {"a quoted empty field is a row", "\"\"\r\n", {{""}}, {1}},
      {"line ends inside quotes count as lines", "\"x\r\ny\nz\",1\r\nnext\r\n",
       {{"x\r\ny\nz", "1"}, {"next"}}, {1, 4}},
      {"a byte order mark is skipped", "\xEF\xBB\xBFLIC,ZIP\r\n", {{"LIC", "ZIP"}}, {1}},
      {"only the first mark", "\xEF\xBB\xBF\xEF\xBB\xBFx\r\n", {{"\xEF\xBB\xBFx"}}, {1}},
      {"nothing at all", "", {}, {}},
      {"blanks are data", " a , b \r\n", {{" a ", " b "}}, {1}},
  };
  for (const Case& c : cases) {
    for (std::size_t chunk : {std::size_t{1}, std::size_t{2}, std::size_t{1 << 20}}) {
      std::vector<ReadRow> rows = ReadAll(c.input, chunk);
      ASSERT_EQ(rows.size(), c.rows.size()) << c.what << ", chunk " << chunk;
      for (std::size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(rows[i].fault, CsvFault::None) << c.what;
        EXPECT_EQ(rows[i].fields, c.rows[i]) << c.what << ", row " << i;
        EXPECT_EQ(rows[i].line, c.lines[i]) << c.what << ", row " << i;
      }
    }
  }
}

TEST(CsvFormatTest, EachFieldKnowsItsLine) {
  std::vector<ReadRow> rows = ReadAll("a,\"b\nb\",c\r\n");
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].field_lines, (std::vector<std::int64_t>{1, 1, 2}));
}

TEST(CsvFormatTest, MalformedRowsNameTheirFieldAndLineAndReadingGoesOn) {
  struct Case {
    const char* what;
    std::string input;
    CsvFault fault;
    std::size_t field;
    std::int64_t line;
    std::vector<std::string> next_row;  // the row after the malformed one, if any
  } cases[] = {
      {"quote inside a field", "ok\r\nab\"c,d\r\nnext\r\n", CsvFault::QuoteInsideField, 0, 2, {"next"}},
      {"quote inside a later field", "x,y,z\"\nnext\n", CsvFault::QuoteInsideField, 2, 1, {"next"}},
      {"text after the closing quote", "\"ab\"c,d\r\nnext\r\n", CsvFault::TextAfterQuote, 0, 1, {"next"}},
      {"blank after the closing quote", "a,\"b\" \r\nnext\r\n", CsvFault::TextAfterQuote, 1, 1, {"next"}},
      {"after a quoted line end", "a,\"b\r\nc\"x\r\nnext\r\n", CsvFault::TextAfterQuote, 1, 2, {"next"}},
      {"unclosed quote", "a\r\nb,\"never\r\nclosed\r\n", CsvFault::UnclosedQuote, 1, 2, {}},
      {"a field too long", "a,b\r\nc," + std::string(kCsvMostFieldBytes + 1, 'x') + ",d\r\nnext\r\n",
       CsvFault::FieldTooLong, 1, 2, {"next"}},
      {"a quoted field too long", "\"\n" + std::string(kCsvMostFieldBytes, 'x') + "\"\r\nnext\r\n",
       CsvFault::FieldTooLong, 0, 1, {"next"}},
      {"too many fields", "x\r\n" + std::string(kCsvMostFields, ',') + "\r\nnext\r\n", CsvFault::TooManyFields,
       kCsvMostFields, 2, {"next"}},
  };
  for (const Case& c : cases) {
    std::vector<ReadRow> rows = ReadAll(c.input);
    auto bad = std::find_if(rows.begin(), rows.end(), [](const ReadRow& row) { return row.fault != CsvFault::None; });
    ASSERT_NE(bad, rows.end()) << c.what;
    EXPECT_EQ(bad->fault, c.fault) << c.what;
    EXPECT_EQ(bad->fault_field, c.field) << c.what;
    EXPECT_EQ(bad->fault_line, c.line) << c.what;
    if (c.next_row.empty()) {
      EXPECT_EQ(bad + 1, rows.end()) << c.what;
    } else {
      ASSERT_NE(bad + 1, rows.end()) << c.what;
      EXPECT_EQ((bad + 1)->fields, c.next_row) << c.what;
    }
  }
}

TEST(CsvFormatTest, FieldsAtTheirBoundsAreKept) {
  const std::string longest(kCsvMostFieldBytes, 'x');
  std::vector<std::string> most(kCsvMostFields, "f");
  most[0] = longest;
  std::vector<ReadRow> rows = ReadAll(Row(most));
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].fault, CsvFault::None);
  EXPECT_EQ(rows[0].fields, most);
  // What is kept of a field that is too long stops at the bound.
  rows = ReadAll(longest + "yz\r\n");
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].fault, CsvFault::FieldTooLong);
  EXPECT_EQ(rows[0].fields[0], longest);
}

TEST(CsvFormatTest, RandomFieldsReadBackAsWritten) {
  std::mt19937 random(13);
  const std::string alphabet = std::string("ab ,\"\r\n\xC3\xA9") + '\0';
  for (int round = 0; round < 500; ++round) {
    std::vector<std::vector<std::string>> written(1 + random() % 4);
    std::string input;
    const std::size_t width = 1 + random() % 5;
    for (auto& fields : written) {
      for (std::size_t i = 0; i < width; ++i) {
        std::string field;
        for (int length = random() % 6; length > 0; --length) field += alphabet[random() % alphabet.size()];
        fields.push_back(field);
      }
      // An empty line would be skipped, so a one-field row is never empty.
      if (width == 1 && fields[0].empty()) fields[0] = "x";
      input += Row(fields);
    }
    std::vector<ReadRow> rows = ReadAll(input, 1 + random() % 7);
    ASSERT_EQ(rows.size(), written.size()) << round;
    for (std::size_t i = 0; i < rows.size(); ++i) EXPECT_EQ(rows[i].fields, written[i]) << round;
  }
}

// Rows are read inside the buffer where it holds them whole, and one byte at a time
// otherwise: read whole, read a byte at a time and read in place from a whole input,
// every input gives the same rows, the same lines and the same faults, and leaves
// the reader at a row start or not after the same rows, from the start of an input
// and from a row's.
TEST(CsvFormatTest, ReadingInTheBufferGivesTheRowsOfReadingByteByByte) {
  std::mt19937 random(23);
  const std::string alphabet = std::string("ab ,,\"\"\r\n\n\xC3\xA9");
  auto same_rows = [](const std::vector<ReadRow>& whole, const std::vector<ReadRow>& other, const std::string& what) {
    ASSERT_EQ(whole.size(), other.size()) << what;
    for (std::size_t i = 0; i < whole.size(); ++i) {
      const ReadRow& a = whole[i];
      const ReadRow& b = other[i];
      EXPECT_EQ(a.fields, b.fields) << what << ", row " << i;
      EXPECT_EQ(a.field_lines, b.field_lines) << what << ", row " << i;
      EXPECT_EQ(a.line, b.line) << what << ", row " << i;
      EXPECT_EQ(a.at_row_start, b.at_row_start) << what << ", row " << i;
      EXPECT_EQ(a.next_line, b.next_line) << what << ", row " << i;
      ASSERT_EQ(a.fault, b.fault) << what << ", row " << i;
      if (a.fault != CsvFault::None) {
        EXPECT_EQ(a.fault_field, b.fault_field) << what << ", row " << i;
        EXPECT_EQ(a.fault_line, b.fault_line) << what << ", row " << i;
      }
    }
  };
  // Read in place, the buffer is the input, so only inputs that are not made to
  // cross the end of the buffer are read so too.
  auto compare = [&](const std::string& input, const std::string& what, bool in_place = false) {
    const std::vector<ReadRow> whole = ReadAll(input);
    same_rows(whole, ReadAll(input, 1), what + ", a byte at a time");
    if (!in_place) return;
    same_rows(whole, ReadInPlace(input), what + ", in place");
    same_rows(ReadAll(input, std::string::npos, CsvStart::AtRow), ReadInPlace(input, CsvStart::AtRow),
              what + ", from a row, in place");
  };
  // Bytes of every kind at random, short fields and long ones, at times behind the
  // bytes of a byte order mark.
  for (int round = 0; round < 2000; ++round) {
    std::string input = round % 7 == 0 ? "\xEF\xBB\xBF" : "";
    for (int length = random() % 60; length > 0; --length) input += alphabet[random() % alphabet.size()];
    if (round % 10 == 0) input.insert(random() % (input.size() + 1), std::string(kCsvMostFieldBytes - 2 + random() % 5, 'x'));
    if (round % 10 == 1) input.insert(random() % (input.size() + 1), std::string(kCsvMostFields - 2 + random() % 5, ','));
    compare(input, "round " + std::to_string(round), true);
  }
  // Rows across the end of the reader's buffer, at every offset near it.
  for (std::size_t offset = 0; offset < 24; ++offset) {
    std::string input;
    while (input.size() + 8 <= kCsvReadBytes - 12 + offset) input += "ppp,ppp\n";
    input.append(kCsvReadBytes - 12 + offset - input.size(), 'p');
    input += "ab,\"c\"\"d\",\"e\r\nf\"\r\n1,2\r3\n";
    compare(input, "offset " + std::to_string(offset));
  }
}

// Only at the start of the input is a byte order mark skipped: a reader that starts
// at a row further on keeps its bytes as a field's, whatever source it reads.
TEST(CsvFormatTest, AByteOrderMarkIsSkippedAtTheStartOfTheInputOnly) {
  const std::string input = "\xEF\xBB\xBFx,y\r\nz\r\n";
  struct Case {
    const char* what;
    CsvStart start;
    std::string first_field;
  } cases[] = {
      {"at the input", CsvStart::AtInput, "x"},
      {"at a row", CsvStart::AtRow, "\xEF\xBB\xBFx"},
  };
  for (const Case& c : cases) {
    for (const std::vector<ReadRow>& rows : {ReadAll(input, 1, c.start), ReadAll(input, std::string::npos, c.start),
                                             ReadInPlace(input, c.start)}) {
      ASSERT_EQ(rows.size(), 2u) << c.what;
      EXPECT_EQ(rows[0].fields, (std::vector<std::string>{c.first_field, "y"})) << c.what;
      EXPECT_EQ(rows[1].line, 2) << c.what;
    }
  }
}

// Whether the reader stands at a row start after the last row: only when a line end
// ended it, not the end of the input, inside quotes or not.
TEST(CsvFormatTest, TheReaderStandsAtARowStartAfterALineEndOnly) {
  struct Case {
    const char* what;
    std::string input;
    bool at_row_start;
    std::int64_t line;  // the reader's line at the end
  } cases[] = {
      {"nothing read", "", true, 1},
      {"CR LF", "a,b\r\n", true, 2},
      {"LF", "a\n", true, 2},
      {"CR alone", "a\r", true, 2},
      {"empty lines after the row", "a\r\n\r\n\n", true, 4},
      {"the end of the input", "a\r\nb", false, 2},
      {"the end of the input after a quoted field", "\"a\"", false, 1},
      {"an unclosed quote", "a\n\"b\nc\n", false, 4},
      {"a malformed row, its line skipped", "a\"b,c\n", true, 2},
      {"text after a quote, its line skipped", "\"a\"b\r\n", true, 2},
      {"too many fields, the line skipped", std::string(kCsvMostFields + 3, ',') + "\n", true, 2},
      {"a field too long", std::string(kCsvMostFieldBytes + 1, 'x') + "\n", true, 2},
  };
  for (const Case& c : cases) {
    for (std::size_t chunk : {std::size_t{1}, std::string::npos}) {
      StringSource source(c.input, chunk);
      CsvReader reader(source, CsvStart::AtRow);
      ReadRows(reader);
      EXPECT_EQ(reader.AtRowStart(), c.at_row_start) << c.what << ", chunk " << chunk;
      EXPECT_EQ(reader.Line(), c.line) << c.what << ", chunk " << chunk;
    }
    CsvReader in_place(std::string_view(c.input), CsvStart::AtRow);
    ReadRows(in_place);
    EXPECT_EQ(in_place.AtRowStart(), c.at_row_start) << c.what << ", in place";
    EXPECT_EQ(in_place.Line(), c.line) << c.what << ", in place";
  }
}

// After the header, the bytes the reader took from its source and did not read, and
// then the rest of the source, are the rows below it; its line is the first of them.
TEST(CsvFormatTest, WhatIsLeftAfterTheHeaderIsTheRestOfTheCsv) {
  struct Case {
    const char* what;
    std::string header;
    std::int64_t next_line;
  } cases[] = {
      {"CR LF", "LIC,ZIP\r\n", 2},
      {"a byte order mark", "\xEF\xBB\xBFLIC,ZIP\n", 2},
      {"empty lines before", "\r\n\nLIC\r", 4},
      {"a line end inside quotes", "\"LIC\n\",\"Z\r\nIP\"\r\n", 4},
  };
  const std::string rows = "a,b\r\n\"c\nd\",e\n" + std::string(3 * kCsvReadBytes / 2, 'x');
  for (const Case& c : cases) {
    for (std::size_t chunk : {std::size_t{1}, std::size_t{5}, std::size_t{4096}, std::string::npos}) {
      StringSource source(c.header + rows, chunk);
      CsvReader reader(source);
      CsvRow header;
      ASSERT_TRUE(reader.ReadRow(header)) << c.what;
      EXPECT_EQ(reader.Line(), c.next_line) << c.what << ", chunk " << chunk;
      EXPECT_TRUE(reader.AtRowStart()) << c.what << ", chunk " << chunk;
      std::string rest(reader.Unread());
      char buffer[4096];
      while (const std::size_t got = source.Read(buffer, sizeof buffer)) rest.append(buffer, got);
      EXPECT_EQ(rest, rows) << c.what << ", chunk " << chunk;
    }
  }
}

}  // namespace
}  // namespace velmarik
