// The import: the rows of a CSV (db/citation_csv.hpp) appended to a database as
// citations. Every row is checked before anything is written: the checked
// records wait in a temporary file (db/record_spool.hpp), so neither the CSV nor its
// records are held in memory, and what is appended is exactly what was checked even
// if the CSV changes meanwhile. When every row is good, the records go to the store a
// block at a time: to a file each block under a short append lock, made durable
// some MiB at a time and at the end; to a server as one transaction, all or nothing.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "db/citation_csv.hpp"
#include "db/citation_store.hpp"

namespace velmarik {

// The most problems an import lists; it counts them all.
inline constexpr std::size_t kListedImportErrors = 20;

// Where the import stands, so that a failure's message can name what failed.
enum class ImportStep {
  ReadingCsv,
  Spooling,         // keeping the checked records in the temporary file
  OpeningDatabase,
  Appending,
};

struct ImportProgress {
  ImportStep step = ImportStep::ReadingCsv;
  std::int64_t rows = 0;   // the rows below the header read so far
  std::int64_t added = 0;  // the citations that stay added, whatever happens next
  // The rows whose citation number the database held already when the appends began.
  std::int64_t numbers_held = 0;
  // What the import noticed without stopping for it: the columns the header lacks,
  // and the hint for a header separated by semicolons (db/citation_csv.hpp).
  std::vector<std::string> warnings;
  std::string separator_hint;
  // Called after each block of rows checked and each block of records appended, so
  // that the caller can show how far the import has come.
  std::function<void()> on_progress;
};

// Imports the CSV read from the descriptor `csv` into `database` (a file named in
// code page 437, as the program names it), which is created empty when it does not
// exist. The problems found in the CSV are the result; when there is one, nothing
// has been written and the database has not been opened. A failure stops the
// program (ProgramStop), with `progress` telling where; a stop signal stops it
// within one buffer of the CSV, whatever the buffer holds, or between two blocks of
// appends, once the blocks before are durable, so the database holds whole records
// only; one that comes during the last of them still stops it. A failed append
// leaves no part of its record behind.
CitationCsvErrors ImportCitations(int csv, const StoreName& database, ImportProgress& progress);

}  // namespace velmarik
