// The CSV export and import of a database file, timed with the record loops: the
// program's own paths from the file (the record scan SEARCH uses) to an output
// descriptor, and from a CSV to a new database file, durably, as --import-csv goes.
#pragma once

#include <benchmark/benchmark.h>

#include <string>

namespace velmarik::bench {

// One export of `path` into /dev/null per iteration; the counters give the records
// and the bytes of the CSV.
void ExportToNull(benchmark::State& state, const std::string& path);

// Exports `path` into the file `csv`; false when the export failed.
bool ExportToFile(const std::string& path, const std::string& csv);

// One import of the CSV `csv` into the new database file `database` per iteration
// (removed before each); the counter gives the citations added.
void ImportIntoNewFile(benchmark::State& state, const std::string& csv, const std::string& database);

}  // namespace velmarik::bench
