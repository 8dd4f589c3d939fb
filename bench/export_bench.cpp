/*
 * Times the CSV export into /dev/null and the import into a new database, and writes the CSV file
 * that such an import reads. The timed export throws its bytes away, so their number comes from
 * one more export, outside the timing, into a temporary file. Each function catches ProgramStop
 * itself and turns it into a size of -1, a false result or an error on the benchmark state.
 */
#include "bench/export_bench.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "console/program_stop.hpp"
#include "ops/citation_export.hpp"
#include "ops/citation_import.hpp"

namespace velmarik::bench {

namespace {

// The bytes of the CSV, from one export into a temporary file.
long long CsvBytes(const std::string& path) {
  char name[] = "/tmp/velmarik-export-XXXXXX";
  int fd = mkstemp(name);
  if (fd < 0) return -1;
  // With its name gone, the file lives only as long as the descriptor, so closing it cleans up on
  // success and on failure alike.
  unlink(name);
  long long size = -1;
  try {
    ExportProgress progress;
    ExportCitations(path, fd, progress);
    struct stat status {};
    if (fstat(fd, &status) == 0) size = status.st_size;
  } catch (const ProgramStop&) {
  }
  close(fd);
  return size;
}

}  // namespace

void ExportToNull(benchmark::State& state, const std::string& path) {
  int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
  ExportProgress progress;
  for (auto _ : state) {
    try {
      // Starts afresh, so the counter after the loop shows the last iteration alone.
      progress = ExportProgress{};
      ExportCitations(path, null, progress);
    } catch (const ProgramStop& stop) {
      state.SkipWithError(("the export stopped with error " + std::to_string(stop.error_number)).c_str());
      break;
    }
  }
  close(null);
  state.counters["records"] = static_cast<double>(progress.written);
  state.counters["csv_bytes"] = static_cast<double>(CsvBytes(path));
}

bool ExportToFile(const std::string& path, const std::string& csv) {
  int fd = open(csv.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  bool exported = true;
  try {
    ExportProgress progress;
    ExportCitations(path, fd, progress);
  } catch (const ProgramStop&) {
    exported = false;
  }
  close(fd);
  return exported;
}

void ImportIntoNewFile(benchmark::State& state, const std::string& csv, const std::string& database) {
  ImportProgress progress;
  for (auto _ : state) {
    // Removing the last database and opening the CSV again, from its first byte, are kept out of
    // the timing.
    state.PauseTiming();
    std::filesystem::remove(database);
    int fd = open(csv.c_str(), O_RDONLY | O_CLOEXEC);
    state.ResumeTiming();
    try {
      progress = ImportProgress{};
      CitationCsvErrors errors = ImportCitations(fd, database, progress);
      if (errors.Count() > 0) state.SkipWithError("the CSV has problems");
    } catch (const ProgramStop& stop) {
      state.SkipWithError(("the import stopped with error " + std::to_string(stop.error_number)).c_str());
    }
    close(fd);
    // SkipWithError does not leave the loop by itself. This test ends it for both kinds of
    // failure, after the descriptor is closed.
    if (state.error_occurred()) break;
  }
  state.counters["citations"] = static_cast<double>(progress.added);
}

}  // namespace velmarik::bench
