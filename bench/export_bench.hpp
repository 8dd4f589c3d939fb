// The CSV export of a database file, timed with the record loops: the program's own
// path from the file (the record scan SEARCH uses) to an output descriptor.
#pragma once

#include <benchmark/benchmark.h>

#include <string>

namespace velmarik::bench {

// One export of `path` into /dev/null per iteration; the counters give the records
// and the bytes of the CSV.
void ExportToNull(benchmark::State& state, const std::string& path);

}  // namespace velmarik::bench
