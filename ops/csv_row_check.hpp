// The check of an import's rows: each row below the header read into a record, each
// problem listed, and the good records kept in the spool. The CSV is cut into
// pieces, which threads of the program's own check side by side, each piece into a
// run of the spool of its own, and the program's thread takes the pieces' outcomes
// in order. From a pipe, the program's thread reads the CSV and cuts it after row
// ends (db/csv_split.hpp); from a regular file, each thread reads its piece itself
// (ops/csv_file_pieces.hpp). The rows and the problems are exactly those of reading
// the CSV one row after the other, and so are the records when there is no problem
// (with one, the spool may also hold good records of pieces after it, which the
// import never reads): a piece whose cut turns out to be no row end (only a line end
// inside quotes or a malformed CSV can make that happen), a file that changed
// between two pieces, or a CSV that offers no place to cut is read from there on
// row by row.
#pragma once

#include <cstddef>
#include <cstdint>

#include "db/citation_csv.hpp"
#include "db/csv_format.hpp"
#include "db/new_database_file.hpp"
#include "db/record_spool.hpp"
#include "ops/citation_import.hpp"

namespace velmarik {

struct RowCheckShape {
  // The bytes of the CSV in a piece that the program's thread reads, and in one that
  // a thread reads from a regular file itself, a little at a time.
  std::size_t piece_bytes = 128 * 1024;
  std::size_t file_piece_bytes = 1024 * 1024;
  // The threads that check pieces, one stream of the spool each; with none, the
  // program's thread checks each piece itself.
  std::size_t threads = 0;
};

// The threads to check pieces with: one fewer than the processors the program may
// run on, at most 12.
std::size_t RowCheckThreads();

// Checks the rows below the header, which `reader` has read from `source`: the bytes
// the reader holds still, then the rest of `source`. When `file` is the regular file
// that `source` reads from its position, the threads read the pieces from it
// themselves, cut after the first LF near each multiple of the piece's bytes; a
// cut that is no row end shows as above, and from there on the file is read row by
// row. The good records go to the spool, which has a stream for each of
// `shape.threads` (at least one); or, with `into`, straight to their places in that
// new database file, each piece's records in memory until the pieces before have
// taken theirs. `progress.rows` counts the rows as their pieces are taken, and
// `progress.on_progress` is called after each piece. Returns the good records.
std::int64_t CheckCsvRows(CsvReader& reader, CsvSource& source, const CitationCsvLayout& layout, RecordSpool& spool,
                          CitationCsvErrors& errors, ImportProgress& progress, RowCheckShape shape, int file = -1,
                          NewDatabaseFile* into = nullptr);

// The same, one row after the other on the program's thread, as `reader` gives them,
// after `lines_before` lines that another reader read: the good records go to one
// run of the spool, or with `into` to that file from record `records_before` on, as
// long as neither `errors` nor this reading holds a problem. Returns how many.
std::int64_t CheckCsvRowsInOrder(CsvReader& reader, const CitationCsvLayout& layout, RecordSpool& spool,
                                 CitationCsvErrors& errors, ImportProgress& progress, std::int64_t lines_before = 0,
                                 NewDatabaseFile* into = nullptr, std::int64_t records_before = 0);

}  // namespace velmarik
