#include "bench/export_bench.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

#include "console/program_stop.hpp"
#include "ops/citation_export.hpp"

namespace velmarik::bench {

namespace {

// The bytes of the CSV, from one export into a temporary file.
long long CsvBytes(const std::string& path) {
  char name[] = "/tmp/velmarik-export-XXXXXX";
  int fd = mkstemp(name);
  if (fd < 0) return -1;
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

}  // namespace velmarik::bench
