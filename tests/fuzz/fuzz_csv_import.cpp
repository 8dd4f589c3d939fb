// Fuzzes the CSV form of citations two ways with the same bytes.
//
// As a CSV: the first byte sets how many bytes each read gives, the rest is read as
// a header and rows. Nothing may crash, every problem names a line the input has,
// the same records and problems come from the CSV read in one piece, and every row
// that reads as a citation must come back as the same record when it is written and
// read again. The import's check of the rows gives the same problems one row after
// the other, and in pieces on threads (its top two bits: none to three; the size of
// the pieces, and whether the threads read them from a file, drawn from all the
// bytes) the same problems, rows and spooled records as one row after the other.
//
// As records: the bytes are cut into 118-byte records (the last one padded with
// zeros), written as CSV and read back; every record must come back byte for byte,
// a number that is not a number aside, which only has to stay one.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "db/citation_csv.hpp"
#include "db/csv_format.hpp"
#include "ops/csv_row_check.hpp"
#include "tests/fuzz/fuzz_support.hpp"
#include "tests/unit/citation_files.hpp"
#include "tests/unit/row_check_outcome.hpp"

namespace velmarik {
namespace {

using fuzzing::Expect;

// The same record, a number that is not a number matching any other such number.
bool SameRecord(const CitationRecord& a, const CitationRecord& b) {
  if (std::memcmp(&a, &b, offsetof(CitationRecord, AmountReceived)) != 0) return false;
  for (auto field : {&CitationRecord::AmountReceived, &CitationRecord::CitationNumber}) {
    const StoredSingle& x = a.*field;
    const StoredSingle& y = b.*field;
    if (std::isnan(x.Get()) ? !std::isnan(y.Get()) : std::memcmp(x.bytes, y.bytes, 4) != 0) return false;
  }
  return true;
}

// Reads a whole CSV: the records of its good rows, and the problems.
struct Read {
  testing::CitationCsvRead csv;
  std::int64_t lines = 1;
};

Read ReadCsv(const std::string& csv, std::size_t chunk) {
  testing::StringSource source(csv, chunk);
  Read read;
  read.csv = testing::ReadCitationCsv(source, 20);
  for (std::size_t i = 0; i < csv.size(); ++i) {
    if (csv[i] == '\n' || (csv[i] == '\r' && (i + 1 == csv.size() || csv[i + 1] != '\n'))) ++read.lines;
  }
  return read;
}

// The import's check of the rows below the header of `csv`, in order and in pieces.
void FuzzRowCheck(const std::uint8_t* data, std::size_t size, const std::string& csv, const Read& read) {
  using testing::CheckRowsOf;
  using testing::RowCheckWay;
  // A hash of every byte picks the pieces, so that any change of the input may.
  std::uint32_t hash = 2166136261U;
  for (std::size_t i = 0; i < size; ++i) hash = (hash ^ data[i]) * 16777619U;
  const std::size_t threads = data[0] >> 6;
  const bool from_file = (hash & 1) != 0;
  std::size_t piece_bytes = 1 + (hash >> 1) % 128;
  // Each piece of a file looks for its cuts in up to 16 KiB of it: a few dozen pieces.
  if (from_file) piece_bytes = std::max(piece_bytes, csv.size() / 32);
  const testing::RowCheckOutcome in_order = CheckRowsOf(csv, hash, 20, RowCheckWay{});
  Expect(in_order.count == read.csv.count && in_order.errors.size() == read.csv.errors.size(),
         "the import's check in order finds other problems than reading the CSV");
  for (std::size_t i = 0; i < in_order.errors.size(); ++i) {
    const CitationCsvError& a = in_order.errors[i];
    const CitationCsvError& b = read.csv.errors[i];
    Expect(a.line == b.line && a.place == b.place && a.problem == b.problem,
           "a problem of the import's check in order differs from reading the CSV");
  }
  const RowCheckWay way{RowCheckShape{.piece_bytes = piece_bytes, .file_piece_bytes = piece_bytes, .threads = threads},
                        std::max<std::size_t>(threads, 1), from_file};
  const std::string difference = testing::RowCheckDifference(in_order, CheckRowsOf(csv, hash + 1, 20, way));
  if (!difference.empty()) {
    std::fprintf(stderr, "pieces of %zu bytes%s, %zu threads: %s\n", piece_bytes, from_file ? " of a file" : "",
                 threads, difference.c_str());
    fuzzing::Fail("the import's check in pieces differs from the check in order");
  }
}

void FuzzAsCsv(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return;
  const std::size_t chunk = 1 + data[0] % 64;
  const std::string csv(reinterpret_cast<const char*>(data + 1), size - 1);
  Read read = ReadCsv(csv, chunk);
  // In one piece the reader finds most rows whole in its buffer, in small pieces it
  // reads most of them byte by byte: the two must agree.
  const Read whole = ReadCsv(csv, csv.size() + 1);
  Expect(whole.csv.count == read.csv.count && whole.csv.errors.size() == read.csv.errors.size() &&
             whole.csv.records.size() == read.csv.records.size(),
         "the CSV read in one piece differs from the CSV read in pieces");
  for (std::size_t i = 0; i < whole.csv.errors.size(); ++i) {
    const CitationCsvError& a = whole.csv.errors[i];
    const CitationCsvError& b = read.csv.errors[i];
    Expect(a.line == b.line && a.place == b.place && a.problem == b.problem,
           "a problem of the CSV read in one piece differs from the CSV read in pieces");
  }
  for (std::size_t i = 0; i < whole.csv.records.size(); ++i) {
    Expect(SameRecord(whole.csv.records[i], read.csv.records[i]),
           "a record of the CSV read in one piece differs from the CSV read in pieces");
  }
  for (const CitationCsvError& error : read.csv.errors) {
    Expect(error.line >= 1 && error.line <= read.lines, "a problem names a line the input lacks");
    Expect(!error.problem.empty(), "a problem without its text");
  }
  FuzzRowCheck(data, size, csv, read);
  for (const CitationRecord& record : read.csv.records) {
    std::string again;
    AppendCitationHeader(again);
    AppendCitationRow(again, record);
    Read back = ReadCsv(again, chunk);
    Expect(back.csv.errors.empty() && back.csv.records.size() == 1, "a row read does not read again");
    Expect(SameRecord(back.csv.records[0], record), "a row read changes when written and read again");
  }
}

void FuzzAsRecords(const std::uint8_t* data, std::size_t size) {
  std::vector<CitationRecord> records((size + kRecordSize - 1) / kRecordSize);
  if (!records.empty()) std::memset(records.data(), 0, records.size() * sizeof(CitationRecord));
  if (size > 0) std::memcpy(records.data(), data, size);
  std::string csv;
  AppendCitationHeader(csv);
  for (const CitationRecord& record : records) AppendCitationRow(csv, record);
  Read back = ReadCsv(csv, 4096);
  Expect(back.csv.errors.empty(), "an exported record does not read back");
  Expect(back.csv.records.size() == records.size(), "exported records are lost");
  for (std::size_t i = 0; i < records.size(); ++i) {
    Expect(SameRecord(back.csv.records[i], records[i]), "an exported record comes back changed");
  }
}

}  // namespace
}  // namespace velmarik

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  velmarik::FuzzAsCsv(data, size);
  velmarik::FuzzAsRecords(data, size);
  return 0;
}
