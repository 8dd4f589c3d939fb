// The record loops of SEARCH, VIEW, PRINT and the CSV export and import run headless
// over large generated files, each beside its anchor: for the search and the export,
// `cat FILE >/dev/null` of the same file (1,000,000 records, and 10,000,000 when
// `--large-file=PATH` names such a file); for the viewer and the report loop, which
// the operator's Enter and the printer pace, one positioned 118-byte read per
// record; for a report of 1,000,000 records to a file, `cat` of the same report
// bytes into a file; for the import of 1,000,000 rows, the export of the same
// records. Every figure is the median of several repetitions, interleaved, and
// printed at the end as a ratio to its anchor from the same run.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "bench/cat_anchor.hpp"
#include "bench/expected_report.hpp"
#include "bench/export_bench.hpp"
#include "bench/make_database.hpp"
#include "console/console.hpp"
#include "console/host/signals.hpp"
#include "console/keys.hpp"
#include "console/printer/printer_channel.hpp"
#include "console/printer/printer_destination.hpp"
#include "console/printer/spool_command.hpp"
#include "console/program_stop.hpp"
#include "ops/citation_report.hpp"
#include "ops/record_viewer.hpp"
#include "ops/search.hpp"
#include "tests/unit/test_support.hpp"

namespace velmarik::bench {
namespace {

using testing::ScriptedKeys;

constexpr std::int64_t kScanRecords = 1'000'000;
constexpr std::int64_t kReportRecords = 1'000'000;
constexpr std::int64_t kYearRecords = 200'000;

// Files of the run, in a directory that is removed at the end.
struct Workspace {
  std::filesystem::path directory;
  std::string scan_file;    // 1,000,000 records and a partial tail
  std::string large_file;   // 10,000,000 records, made by the caller; empty when none
  std::string report_file;  // 1,000,000 records
  std::string expected_report;
  std::string expected_report_file;  // the expected report's bytes, for cat
  std::string scan_csv;      // the CSV of the scan file's records
  std::string year_csv;      // the CSV of a year of citations, 200,000
  std::string import_file;   // where the imports go, removed before each
};
Workspace* workspace = nullptr;

// A printer that only counts, so the loop's own cost is what is timed.
class CountingPrinter : public PrinterDevice {
 public:
  explicit CountingPrinter(std::size_t* bytes) : bytes_(bytes) {}
  void Open() override {}
  void Write(const std::uint8_t*, std::size_t size) override { *bytes_ += size; }
  void FinishJob() override {}
  void Close() override {}

 private:
  std::size_t* bytes_;
};

// Runs one operation on a console with no terminal; false with a message when the
// program would have stopped.
template <typename Operation>
bool RunHeadless(KeySource& keys, std::unique_ptr<PrinterDevice> device, Operation operation,
                 std::string* failure) {
  PrinterChannel printer(std::move(device));
  HeadlessTerminal no_terminal;
  Console console(keys, printer, no_terminal);
  try {
    operation(console);
    printer.Close();
    return true;
  } catch (const ProgramStop& stop) {
    *failure = "the program stopped with error " + std::to_string(stop.error_number);
    return false;
  }
}

void BareReads(benchmark::State& state) {
  int fd = open(workspace->scan_file.c_str(), O_RDONLY | O_CLOEXEC);
  char record[kRecordSize];
  for (auto _ : state) {
    for (std::int64_t n = 0; n < kScanRecords; ++n) {
      if (pread(fd, record, kRecordSize, n * static_cast<off_t>(kRecordSize)) !=
          static_cast<ssize_t>(kRecordSize)) {
        state.SkipWithError("short read");
        break;
      }
      benchmark::DoNotOptimize(record);
    }
  }
  close(fd);
}

void SearchNothing(benchmark::State& state, const std::string& path) {
  for (auto _ : state) {
    // Plates are made only of letters and digits, so "#" matches no record.
    ScriptedKeys keys;
    keys.AddText("1\r#\r\r");
    std::size_t printed = 0;
    std::string failure;
    if (!RunHeadless(keys, std::make_unique<CountingPrinter>(&printed),
                     [&path](Console& console) { SearchCitations(console, path); }, &failure)) {
      state.SkipWithError(failure.c_str());
    }
  }
}

void CatFile(benchmark::State& state, const std::string& path) {
  for (auto _ : state) {
    if (CatMilliseconds(path) < 0) state.SkipWithError("cat failed");
  }
}

void ViewAll(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    // One Enter for each record's pause and one for the end-of-file pause.
    ScriptedKeys keys(std::vector<Key>(static_cast<std::size_t>(kScanRecords) + 1,
                                       CodeKey(kEnterCode)));
    state.ResumeTiming();
    std::size_t printed = 0;
    std::string failure;
    if (!RunHeadless(keys, std::make_unique<CountingPrinter>(&printed),
                     [](Console& console) { ViewCitations(console, workspace->scan_file); },
                     &failure)) {
      state.SkipWithError(failure.c_str());
    }
  }
}

void PrintAll(benchmark::State& state) {
  std::size_t printed = 0;
  for (auto _ : state) {
    ScriptedKeys keys;
    keys.AddText("P\r");
    printed = 0;
    std::string failure;
    if (!RunHeadless(keys, std::make_unique<CountingPrinter>(&printed),
                     [](Console& console) { PrintCitations(console, workspace->scan_file); },
                     &failure)) {
      state.SkipWithError(failure.c_str());
    }
  }
  state.counters["bytes"] = static_cast<double>(printed);
}

std::string ReportPath() { return (workspace->directory / "report.prn").string(); }

void ReportToFile(benchmark::State& state) {
  // The report names the file as the operation is given it: a short name in the
  // current directory, so the filename line never wraps.
  std::filesystem::current_path(workspace->directory);
  for (auto _ : state) {
    state.PauseTiming();
    std::filesystem::remove(ReportPath());
    state.ResumeTiming();
    ScriptedKeys keys;
    keys.AddText("P\r");
    std::string failure;
    if (!RunHeadless(keys, std::make_unique<PathPrinter>(ReportPath()),
                     [](Console& console) { PrintCitations(console, "Report"); }, &failure)) {
      state.SkipWithError(failure.c_str());
    }
  }
}

void CatReportBytes(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    std::filesystem::remove(ReportPath());
    state.ResumeTiming();
    if (CatMilliseconds(workspace->expected_report_file, ReportPath()) < 0) state.SkipWithError("cat failed");
  }
}

// Keeps the median of every benchmark while the console reporter prints as usual.
class MedianReporter : public benchmark::ConsoleReporter {
 public:
  // Colours only on a terminal, so a saved run reads as plain text.
  MedianReporter() : ConsoleReporter(isatty(STDOUT_FILENO) ? OO_ColorTabular : OO_Tabular) {}
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      // One repetition gives no aggregates: its single run is its own median.
      bool median = run.run_type == Run::RT_Aggregate ? run.aggregate_name == "median"
                                                      : run.repetitions <= 1;
      if (median) {
        medians_[run.run_name.function_name] = run.GetAdjustedRealTime();
      }
    }
    ConsoleReporter::ReportRuns(runs);
  }
  double Median(const std::string& name) const {
    auto found = medians_.find(name);
    return found == medians_.end() ? 0.0 : found->second;
  }

 private:
  std::map<std::string, double> medians_;
};

bool Prepare(Workspace& space) {
  char pattern[] = "/tmp/velmarik-bench-XXXXXX";
  if (mkdtemp(pattern) == nullptr) return false;
  space.directory = pattern;
  space.scan_file = (space.directory / "Scan").string();
  space.report_file = (space.directory / "Report").string();
  space.expected_report_file = (space.directory / "expected.prn").string();
  space.scan_csv = (space.directory / "scan.csv").string();
  space.year_csv = (space.directory / "year.csv").string();
  space.import_file = (space.directory / "Imported").string();
  const std::string year_file = (space.directory / "Year").string();
  std::string error;
  if (!MakeDatabase(space.scan_file, DatabaseShape{kScanRecords, 50, 7}, &error) ||
      !MakeDatabase(space.report_file, DatabaseShape{kReportRecords, 0, 11}, &error) ||
      !MakeDatabase(year_file, DatabaseShape{kYearRecords, 0, 13}, &error)) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return false;
  }
  if (!ExportToFile(space.scan_file, space.scan_csv) || !ExportToFile(year_file, space.year_csv)) {
    std::fprintf(stderr, "cannot export the files to import\n");
    return false;
  }
  std::filesystem::remove(year_file);
  space.expected_report = ExpectedReport(ReadRecords(space.report_file), "Report", TodayText());
  std::FILE* out = std::fopen(space.expected_report_file.c_str(), "wb");
  const bool written = out != nullptr &&
                       std::fwrite(space.expected_report.data(), 1, space.expected_report.size(), out) ==
                           space.expected_report.size();
  if (out != nullptr && std::fclose(out) != 0) return false;
  return written;
}

// Runs the report once and compares its bytes with the independently built ones.
bool ReportBytesMatch(std::string& detail) {
  std::filesystem::current_path(workspace->directory);
  std::filesystem::remove(ReportPath());
  ScriptedKeys keys;
  keys.AddText("P\r");
  std::string failure;
  if (!RunHeadless(keys, std::make_unique<PathPrinter>(ReportPath()),
                   [](Console& console) { PrintCitations(console, "Report"); }, &failure)) {
    detail = failure;
    return false;
  }
  std::FILE* in = std::fopen(ReportPath().c_str(), "rb");
  std::string printed;
  char buffer[65536];
  for (std::size_t got; in != nullptr && (got = std::fread(buffer, 1, sizeof buffer, in)) > 0;) {
    printed.append(buffer, got);
  }
  if (in != nullptr) std::fclose(in);
  const std::string& expected = workspace->expected_report;
  if (printed == expected) {
    detail = std::to_string(printed.size()) + " bytes, identical";
    return true;
  }
  std::size_t at = 0;
  while (at < printed.size() && at < expected.size() && printed[at] == expected[at]) ++at;
  detail = "printed " + std::to_string(printed.size()) + " bytes, expected " +
           std::to_string(expected.size()) + ", first difference at byte " + std::to_string(at);
  return false;
}

// A figure beside its anchor as a ratio; a target of 0 marks a figure nobody waits
// for, shown for comparison only.
void PrintFigure(const char* figure, double measured, const char* anchor_name, double anchor,
                 double target) {
  if (measured <= 0 || anchor <= 0) {
    std::printf("%-34s not run (filtered out, failed or no file)\n", figure);
    return;
  }
  double ratio = measured / anchor;
  std::printf("%-34s %10.1f ms  %-24s %10.1f ms  %6.2fx", figure, measured, anchor_name, anchor,
              ratio);
  if (target > 0) {
    std::printf("  (target <= %.1fx) %s\n", target, ratio <= target ? "met" : "MISSED");
  } else {
    std::printf("  (no target)\n");
  }
}

// A figure with a time of its own as the target.
void PrintTime(const char* figure, double measured, double target_ms) {
  if (measured <= 0) {
    std::printf("%-34s not run (filtered out, failed or no file)\n", figure);
    return;
  }
  std::printf("%-34s %10.1f ms  %-24s %10s     %6s   (target < %.0f ms) %s\n", figure, measured, "", "", "",
              target_ms, measured < target_ms ? "met" : "MISSED");
}

}  // namespace
}  // namespace velmarik::bench

int main(int argc, char** argv) {
  using namespace velmarik::bench;
  // The signals as the program has them: a broken pipe comes back as an error.
  velmarik::InstallSignalHandlers();
  Workspace space;
  workspace = &space;
  // Our own option, taken out before the benchmark library reads the rest.
  std::vector<char*> arguments;
  const std::string large_option = "--large-file=";
  for (int i = 0; i < argc; ++i) {
    std::string argument = argv[i];
    if (argument.rfind(large_option, 0) == 0) {
      space.large_file = argument.substr(large_option.size());
    } else {
      arguments.push_back(argv[i]);
    }
  }
  std::fprintf(stderr, "making the database files...\n");
  if (!Prepare(space)) return 1;
  // Reads the scan files once so every timed loop finds them in the page cache.
  for (const std::string& path : {space.scan_file, space.large_file}) {
    if (!path.empty() && CatMilliseconds(path) < 0) {
      std::fprintf(stderr, "cannot read %s\n", path.c_str());
      return 1;
    }
  }
  std::string report_detail;
  bool report_exact = ReportBytesMatch(report_detail);

  const int repetitions = std::getenv("VELMARIK_BENCH_REPETITIONS") != nullptr
                              ? std::atoi(std::getenv("VELMARIK_BENCH_REPETITIONS"))
                              : 5;
  std::vector<std::pair<std::string, std::function<void(benchmark::State&)>>> benchmarks = {
      {"SearchNothing", [](benchmark::State& state) { SearchNothing(state, workspace->scan_file); }},
      {"ExportCsv", [](benchmark::State& state) { ExportToNull(state, workspace->scan_file); }},
      {"CatScanFile", [](benchmark::State& state) { CatFile(state, workspace->scan_file); }},
      {"BareReads", BareReads},
      {"ViewAll", ViewAll},
      {"PrintAll", PrintAll},
      {"ReportToFile", ReportToFile},
      {"CatReportBytes", CatReportBytes},
      {"ImportCsv", [](benchmark::State& state) { ImportIntoNewFile(state, workspace->scan_csv, workspace->import_file); }},
      {"ImportYear", [](benchmark::State& state) { ImportIntoNewFile(state, workspace->year_csv, workspace->import_file); }}};
  if (!space.large_file.empty()) {
    benchmarks.push_back(
        {"SearchNothingLarge", [](benchmark::State& state) { SearchNothing(state, workspace->large_file); }});
    benchmarks.push_back({"CatLargeFile", [](benchmark::State& state) { CatFile(state, workspace->large_file); }});
    benchmarks.push_back(
        {"ExportCsvLarge", [](benchmark::State& state) { ExportToNull(state, workspace->large_file); }});
  }
  for (const auto& [name, function] : benchmarks) {
    benchmark::RegisterBenchmark(name.c_str(), function)
        ->Iterations(1)
        ->Repetitions(repetitions)
        ->ReportAggregatesOnly(true)
        ->UseRealTime()
        ->Unit(benchmark::kMillisecond);
  }
  std::string interleave = "--benchmark_enable_random_interleaving=true";
  arguments.push_back(interleave.data());
  int argument_count = static_cast<int>(arguments.size());
  benchmark::Initialize(&argument_count, arguments.data());
  MedianReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);

  auto ms = [&](const char* name) { return reporter.Median(name); };
  std::printf("\nRecord loops (median of %d, real time):\n", repetitions);
  PrintFigure("SEARCH, no match, 1,000,000 rec", ms("SearchNothing"), "cat FILE >/dev/null",
              ms("CatScanFile"), 3.0);
  PrintFigure("CSV export, 1,000,000 rec", ms("ExportCsv"), "SEARCH, no match, same", ms("SearchNothing"), 0);
  PrintFigure("SEARCH, no match, 10,000,000 rec", ms("SearchNothingLarge"), "cat FILE >/dev/null",
              ms("CatLargeFile"), 3.0);
  // Paced by the operator's Enter and by the printer: shown, with no target.
  PrintFigure("VIEW, 1,000,000 rec + Enters", ms("ViewAll"), "1,000,000 preads", ms("BareReads"),
              0);
  PrintFigure("PRINT loop, 1,000,000 rec (null)", ms("PrintAll"), "1,000,000 preads",
              ms("BareReads"), 0);
  PrintFigure("PRINT to a file, 1,000,000 rec", ms("ReportToFile"), "cat REPORT >FILE", ms("CatReportBytes"), 2.0);
  PrintFigure("CSV import, 1,000,000 rows", ms("ImportCsv"), "CSV export, same", ms("ExportCsv"), 3.0);
  PrintFigure("CSV export, 10,000,000 rec", ms("ExportCsvLarge"), "cat FILE >/dev/null", ms("CatLargeFile"), 5.0);
  PrintTime("CSV import, a year: 200,000 rows", ms("ImportYear"), 2000.0);
  std::printf("Report bytes against the independent builder: %s (%s)\n",
              report_exact ? "exact" : "DIFFERENT", report_detail.c_str());

  std::error_code ignored;
  std::filesystem::current_path("/", ignored);
  std::filesystem::remove_all(space.directory, ignored);
  benchmark::Shutdown();
  return report_exact ? 0 : 1;
}
