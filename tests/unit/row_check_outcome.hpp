// The check of a CSV's rows below its header as an import makes it, one row after the
// other or in pieces on threads, with what it gave: the problems listed, how many
// there were, the rows read and the records spooled; and how two such outcomes
// differ. The unit tests and the CSV fuzzer hold the check in pieces to the check in
// order with it.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <iterator>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "db/citation_csv.hpp"
#include "db/csv_format.hpp"
#include "db/new_database_file.hpp"
#include "db/record_spool.hpp"
#include "ops/citation_import.hpp"
#include "ops/csv_row_check.hpp"
#include "tests/unit/citation_files.hpp"

namespace velmarik::testing {

// The sizes of a CSV's reads, drawn from `seed` up to a bound that the seed picks
// too: a few bytes, some rows, some hundreds of bytes, or all that is asked for. The
// bytes a reader holds after the header are those of its first reads.
class ReadSizes {
 public:
  explicit ReadSizes(std::uint32_t seed) : random_(seed) {
    static constexpr std::size_t kMost[] = {8, 40, 700, std::string::npos};
    most_ = kMost[seed % std::size(kMost)];
  }
  // The bytes the next read gives of the `size` asked for.
  std::size_t Next(std::size_t size) {
    return most_ == std::string::npos ? size : std::min<std::size_t>(size, 1 + random_() % most_);
  }

 private:
  std::minstd_rand random_;
  std::size_t most_;
};

// The bytes of a string as a CSV's input, in reads of ReadSizes.
class VaryingReadsSource : public CsvSource {
 public:
  VaryingReadsSource(std::string bytes, std::uint32_t seed) : bytes_(std::move(bytes)), sizes_(seed) {}
  std::size_t Read(char* buffer, std::size_t size) override {
    const std::size_t count = bytes_.copy(buffer, sizes_.Next(size), position_);
    position_ += count;
    return count;
  }

 private:
  std::string bytes_;
  ReadSizes sizes_;
  std::size_t position_ = 0;
};

// The bytes of a file from its position on, read by read() in reads of ReadSizes,
// as an import reads a regular file.
class VaryingFileReads : public CsvSource {
 public:
  VaryingFileReads(int fd, std::uint32_t seed) : fd_(fd), sizes_(seed) {}
  std::size_t Read(char* buffer, std::size_t size) override {
    const ssize_t got = read(fd_, buffer, sizes_.Next(size));
    return got > 0 ? static_cast<std::size_t>(got) : 0;
  }

 private:
  int fd_;
  ReadSizes sizes_;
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
// spool of `streams` streams; from a source that the program's thread reads, or from
// a regular file that the threads read themselves.
struct RowCheckWay {
  std::optional<RowCheckShape> shape;
  std::size_t streams = 1;
  bool from_file = false;
  // The records go straight to a new database file in $TMPDIR, not to the spool.
  bool into_new_file = false;
};

// Reads the header of `csv` with a reader of its own, in reads of ReadSizes(seed), as
// an import does, and checks the rows below it the given way, listing at most
// `limit` problems. A CSV read from a file is written to one in $TMPDIR first;
// `after_piece` is called with it after each piece is taken, as the progress is.
inline RowCheckOutcome CheckRowsOf(const std::string& csv, std::uint32_t seed, std::size_t limit,
                                   const RowCheckWay& way, const std::function<void(int file)>& after_piece = {}) {
  RowCheckOutcome outcome;
  int fd = -1;
  if (way.from_file) {
    const std::string path = SpoolDirectory() + "/velmarik-rows-" + std::to_string(getpid()) + ".csv";
    WriteBytes(path, csv);
    fd = open(path.c_str(), O_RDWR | O_CLOEXEC);
    unlink(path.c_str());
    if (fd < 0) return outcome;
  }
  VaryingReadsSource string_source(csv, seed);
  VaryingFileReads file_source(fd, seed);
  CsvSource& source = way.from_file ? static_cast<CsvSource&>(file_source) : string_source;
  CsvReader reader(source);
  CsvRow header;
  CitationCsvErrors errors(limit);
  CitationCsvLayout layout;
  RecordSpool spool(way.streams);
  ImportProgress progress;
  if (after_piece) progress.on_progress = [&] { after_piece(fd); };
  std::unique_ptr<NewDatabaseFile> new_file;
  if (way.into_new_file) {
    new_file = NewDatabaseFile::ForImport(StoreName(SpoolDirectory() + "/new-" + std::to_string(getpid())));
    if (!new_file) return outcome;
  }
  std::int64_t checked = 0;
  outcome.header_read = reader.ReadRow(header) && layout.ReadHeader(header, errors);
  if (outcome.header_read) {
    if (way.shape) {
      checked = CheckCsvRows(reader, source, layout, spool, errors, progress, *way.shape, fd, new_file.get());
    } else {
      checked = CheckCsvRowsInOrder(reader, layout, spool, errors, progress, 0, new_file.get());
    }
  }
  if (fd >= 0) close(fd);
  outcome.errors = errors.Listed();
  outcome.count = errors.Count();
  outcome.rows = progress.rows;
  if (new_file) {
    // The file holds exactly the records checked, read back as the spool's would be.
    new_file->Finish(checked);
    NewDatabaseFile::Records records(*new_file, checked);
    while (const CitationRecord* record = records.Next()) outcome.records.push_back(RecordBytes(*record));
    outcome.spool_count = checked;
    return outcome;
  }
  // A spool's first reading takes a block's room: one that holds nothing is not read.
  outcome.spool_count = spool.Count();
  if (outcome.spool_count == 0) return outcome;
  spool.Rewind();
  while (const CitationRecord* record = spool.Next()) outcome.records.push_back(RecordBytes(*record));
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
