// The export: every whole record of a database, in record order, as CSV
// (db/citation_csv.hpp) on a descriptor. The database is opened read-only and never
// created or changed; it is read as a stream, as SEARCH reads it, so memory stays the
// same at any size. Only records that exist are exported: a file cut shorter by
// another program meanwhile ends the export at its last whole record, where SEARCH
// would read zeros, so that no invented citation reaches a CSV that may be imported
// elsewhere.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "db/citation_store.hpp"

namespace velmarik {

// What the export has seen and done so far; after a failure it says which side
// failed.
struct ExportProgress {
  std::int64_t records = 0;     // the whole records of the database when the export began
  std::int64_t tail_bytes = 0;  // the bytes of a partial record after them, not exported
  std::int64_t written = 0;     // the records whose rows have been handed to the output
  // The whole records the file held when the export found it shorter than at its
  // start, and stopped; empty when it did not.
  std::optional<std::int64_t> shrank_to;
  bool output_failed = false;   // the failure was a write to the output
  bool output_closed = false;   // ... because nobody reads the output any more (EPIPE)
  // Called after each write of rows, so that the caller can show how far the export
  // has come.
  std::function<void()> on_progress;
};

// Writes the header row and one row per whole record of `database` (a file named in
// code page 437, as the program names it) to `output`. A failure of the file or
// of the output stops the program (ProgramStop), with `progress` telling which; a
// stop signal stops it between two blocks of records or while it waits for an
// output that takes nothing, and one that comes during the last block still stops it.
void ExportCitations(const StoreName& database, int output, ExportProgress& progress);

}  // namespace velmarik
