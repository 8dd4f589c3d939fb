// The check of a CSV's rows below its header as an import makes it, one row after the
// other or in pieces on threads, with what it gave: the problems listed, how many
// there were, the rows read and the records spooled; and how two such outcomes
// differ. The unit tests and the CSV fuzzer hold the check in pieces to the check in
// order with it.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <optional>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "db/citation_csv.hpp"
#include "db/csv_format.hpp"
#include "db/record_spool.hpp"
#include "ops/citation_import.hpp"
#include "ops/csv_row_check.hpp"
#include "tests/unit/citation_files.hpp"

namespace velmarik::testing {

// The bytes of a string as a CSV's input, each read giving a number of bytes drawn
// from `seed`, up to a bound that the seed picks too: a few bytes, some rows, some
// hundreds of bytes, or all that is asked for. The bytes a reader holds after the
// header are those of its first reads.
class VaryingReadsSource : public CsvSource {
 public:
  VaryingReadsSource(std::string bytes, std::uint32_t seed) : bytes_(std::move(bytes)), random_(seed) {
    static constexpr std::size_t kMost[] = {8, 40, 700, std::string::npos};
    most_ = kMost[seed % std::size(kMost)];
  }
  std::size_t Read(char* buffer, std::size_t size) override {
    const std::size_t most = most_ == std::string::npos ? size : 1 + random_() % most_;
    const std::size_t count = bytes_.copy(buffer, std::min(size, most), position_);
    position_ += count;
    return count;
  }

 private:
  std::string bytes_;
  std::minstd_rand random_;
  std::size_t most_;
  std::size_t position_ = 0;
};

struct RowCheckOutcome {
  bool header_read = false;
  std::vector<CitationCsvError> errors;
  std::int64_t count = 0;
  std::int64_t rows = 0;
  std::vector<std::string> records;  // the bytes of each record the spool gives back
  std::int64_t spool_count = 0;      // the records the spool says it holds
};

// How the rows are checked: one after the other, or in pieces of `shape` with a
// spool of `streams` streams.
struct RowCheckWay {
  std::optional<RowCheckShape> shape;
  std::size_t streams = 1;
};

// Reads the header of the CSV from `source` with a reader of its own, as an import
// does, and checks the rows below it the given way, listing at most `limit` problems.
inline RowCheckOutcome CheckRowsOf(CsvSource& source, std::size_t limit, const RowCheckWay& way) {
  RowCheckOutcome outcome;
  CsvReader reader(source);
  CsvRow header;
  CitationCsvErrors errors(limit);
  CitationCsvLayout layout;
  RecordSpool spool(way.streams);
  ImportProgress progress;
  outcome.header_read = reader.ReadRow(header) && layout.ReadHeader(header, errors);
  if (outcome.header_read) {
    if (way.shape) {
      CheckCsvRows(reader, source, layout, spool, errors, progress, *way.shape);
    } else {
      CheckCsvRowsInOrder(reader, layout, spool, errors, progress);
    }
  }
  outcome.errors = errors.Listed();
  outcome.count = errors.Count();
  outcome.rows = progress.rows;
  spool.Rewind(SpoolReading::Last);
  while (const CitationRecord* record = spool.Next()) outcome.records.push_back(RecordBytes(*record));
  outcome.spool_count = spool.Count();
  return outcome;
}

// What tells `got` from `expected`, the outcome of the check in order; empty when
// nothing does. The records after the first problem are never appended, so that the
// check may spool them or not: those of `expected` must begin the records of `got`.
inline std::string RowCheckDifference(const RowCheckOutcome& expected, const RowCheckOutcome& got) {
  if (expected.header_read != got.header_read) return "the header was read one way only";
  if (got.spool_count != static_cast<std::int64_t>(got.records.size())) {
    return "the spool counts " + std::to_string(got.spool_count) + " records and gives " +
           std::to_string(got.records.size());
  }
  if (expected.count != got.count) {
    return "problems: " + std::to_string(got.count) + " instead of " + std::to_string(expected.count);
  }
  if (expected.rows != got.rows) return "rows: " + std::to_string(got.rows) + " instead of " + std::to_string(expected.rows);
  if (expected.errors.size() != got.errors.size()) {
    return "problems listed: " + std::to_string(got.errors.size()) + " instead of " +
           std::to_string(expected.errors.size());
  }
  for (std::size_t i = 0; i < expected.errors.size(); ++i) {
    const CitationCsvError& a = expected.errors[i];
    const CitationCsvError& b = got.errors[i];
    if (a.line != b.line || a.place != b.place || a.problem != b.problem || a.charset_hint != b.charset_hint) {
      return "problem " + std::to_string(i) + ": line " + std::to_string(b.line) + ", " + b.place + ": " +
             b.problem + (b.charset_hint ? " (hint)" : "") + " instead of line " + std::to_string(a.line) + ", " +
             a.place + ": " + a.problem + (a.charset_hint ? " (hint)" : "");
    }
  }
  const bool all = expected.count == 0;
  if (all ? got.records.size() != expected.records.size() : got.records.size() < expected.records.size()) {
    return "records: " + std::to_string(got.records.size()) + " instead of " + std::to_string(expected.records.size());
  }
  for (std::size_t i = 0; i < expected.records.size(); ++i) {
    if (got.records[i] != expected.records[i]) return "record " + std::to_string(i) + " differs";
  }
  return {};
}

}  // namespace velmarik::testing
