// The program on a PostgreSQL server of the bench's own (initdb in a scratch folder,
// a Unix socket there, as the tests start theirs), each figure beside its anchor from
// the same run, repetitions interleaved, medians printed as ratios at the end:
//   - SEARCH with no match, PRINT to a file and --export-csv of 1,000,000 rows,
//     beside psql's \copy (SELECT * ... ORDER BY record_number) TO '/dev/null' of
//     the same table; PRINT and the export with their peak memory;
//   - ADD of 1,000 citations from redirected input, one transaction each, beside psql
//     running 1,000 single-row INSERT transactions through one connection;
//   - --import-csv of the 1,000,000 rows beside psql's \copy FROM of the same rows;
//   - VIEW: the wait between two Enters on tables of 1,000, 100,000 and 1,000,000
//     rows, in an 80x25 pseudo-terminal;
//   - many clerks: 32 programs adding 100 citations each while 4 programs search,
//     the citations per second beside a single program's rate, and the numbers
//     checked to be exactly 1..3200.
#include <getopt.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/make_database.hpp"
#include "bench/pty_screen.hpp"
#include "bench/timed_run.hpp"
#include "db/citation_record.hpp"
#include "tests/support/postgres_server.hpp"

namespace velmarik::bench {
namespace {

using namespace std::chrono_literals;
using testing::PostgresServer;

constexpr std::int64_t kRows = 1'000'000;
constexpr int kAddCitations = 1'000;
constexpr int kClerks = 32;
constexpr int kClerkCitations = 100;
constexpr int kSearchers = 4;
constexpr int kViewEnters = 100;
constexpr const char* kDatabase = "bench";
// The table of 1,000,000 rows that the program imports once and every scan reads.
constexpr const char* kScanTable = "Velmarik";

const std::string kProgram = VELMARIK_BINARY;
const std::string kPsql = std::string(VELMARIK_POSTGRES_BINDIR) + "/psql";

// The columns of a citation table, as other SQL tools see it (see the README); the
// anchors' tables are made with them, and checked against the program's own table.
constexpr const char* kColumns =
    "(record_number bigint PRIMARY KEY, lic varchar(7) NOT NULL, lis varchar(2) NOT NULL,"
    " liy varchar(2) NOT NULL, vma varchar(4) NOT NULL, vmo varchar(4) NOT NULL, vyr varchar(2) NOT NULL,"
    " vco varchar(7) NOT NULL, last_name varchar(15) NOT NULL, first_name varchar(10) NOT NULL,"
    " address varchar(25) NOT NULL, city varchar(25) NOT NULL, state varchar(2) NOT NULL,"
    " zip varchar(5) NOT NULL, amount_received real NOT NULL, citation_number real NOT NULL)";

struct Bench {
  PostgresServer server = PostgresServer::Create();
  std::filesystem::path scratch;
  std::string rows_csv;      // the 1,000,000 rows as the program's CSV
  std::string numbered_csv;  // the same rows with their record number in front
  std::string add_keys;      // the session that adds kAddCitations citations
  std::string add_sql;       // the same citations as single-row INSERTs, for table add_anchor
};

std::string Uri(const Bench& bench, const std::string& table) { return bench.server.Uri(kDatabase) + "#" + table; }

double Median(std::vector<double> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  const std::size_t middle = values.size() / 2;
  return values.size() % 2 == 1 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

void Fail(const std::string& what) { throw std::runtime_error(what); }

// A timed run that must succeed; a failure shows the end of its standard error.
TimedResult Checked(const std::string& what, const TimedRun& run) {
  std::filesystem::remove(run.stderr_file);
  TimedResult result = RunTimed(run);
  if (result.status != 0) {
    std::ifstream in(run.stderr_file);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    Fail(what + " ended with status " + std::to_string(result.status) + ": " + text.substr(text.size() > 2000 ? text.size() - 2000 : 0));
  }
  return result;
}

// psql on the bench database, no start-up file, stopping at the first error.
TimedRun PsqlRun(const Bench& bench, const std::vector<std::string>& arguments) {
  TimedRun run;
  run.arguments = {kPsql, "-X", "-q", "-v", "ON_ERROR_STOP=1", "-d", bench.server.Uri(kDatabase)};
  run.arguments.insert(run.arguments.end(), arguments.begin(), arguments.end());
  run.stderr_file = (bench.scratch / "psql.err").string();
  return run;
}

TimedResult Psql(const Bench& bench, const std::string& command) {
  return Checked("psql -c \"" + command + "\"", PsqlRun(bench, {"-c", command}));
}

void Sql(const Bench& bench, const std::string& sql) {
  bench.server.Query(kDatabase, "SET client_min_messages = warning; " + sql);
}

// The program on the bench database, keys from `keys` when given.
TimedRun ProgramRun(const Bench& bench, const std::vector<std::string>& arguments, const std::string& keys = "") {
  TimedRun run;
  run.arguments = {kProgram};
  run.arguments.insert(run.arguments.end(), arguments.begin(), arguments.end());
  run.directory = bench.scratch.string();
  if (!keys.empty()) run.stdin_file = keys;
  run.stderr_file = (bench.scratch / "program.err").string();
  run.environment = {{"VELMARIK_PRINTER", "/dev/null"}, {"LANG", "C.UTF-8"}, {"LC_ALL", "C.UTF-8"}};
  return run;
}

std::string WriteFile(const Bench& bench, const std::string& name, const std::string& text) {
  const std::string path = (bench.scratch / name).string();
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
  if (!out) Fail("cannot write " + path);
  return path;
}

std::string SqlText(std::string_view text) {
  std::string quoted = "'";
  for (char c : text) {
    quoted += c;
    if (c == '\'') quoted += '\'';
  }
  return quoted + "'";
}

std::string SingleText(float value) {
  char buffer[32];
  const auto end = std::to_chars(buffer, buffer + sizeof buffer, value).ptr;
  return std::string(buffer, end);
}

// The typed lines of one citation's form (the exit answer last) and its INSERT.
void AddCitation(const CitationRecord& r, std::int64_t number, bool last, std::string& keys, std::string& sql) {
  const std::string_view texts[] = {Trimmed(r.LIC), Trimmed(r.LIS),      Trimmed(r.LIY),      Trimmed(r.VYR),
                                    Trimmed(r.VMA), Trimmed(r.VMO),      Trimmed(r.VCO),      Trimmed(r.LastName),
                                    Trimmed(r.FirstName), Trimmed(r.Address), Trimmed(r.City), Trimmed(r.State),
                                    Trimmed(r.ZIP)};
  for (std::string_view text : texts) keys += std::string(text) + "\n";
  keys += SingleText(r.AmountReceived.Get()) + "\n" + SingleText(r.CitationNumber.Get()) + "\n" +
          (last ? "y\n" : "n\n");
  // In the table's column order, which is the CSV's.
  const std::string_view columns[] = {Trimmed(r.LIC), Trimmed(r.LIS),      Trimmed(r.LIY),     Trimmed(r.VMA),
                                      Trimmed(r.VMO), Trimmed(r.VYR),      Trimmed(r.VCO),     Trimmed(r.LastName),
                                      Trimmed(r.FirstName), Trimmed(r.Address), Trimmed(r.City), Trimmed(r.State),
                                      Trimmed(r.ZIP)};
  sql += "INSERT INTO add_anchor VALUES (" + std::to_string(number);
  for (std::string_view text : columns) sql += ", " + SqlText(text);
  sql += ", " + SingleText(r.AmountReceived.Get()) + ", " + SingleText(r.CitationNumber.Get()) + ");\n";
}

void Prepare(Bench& bench) {
  const char* tmp = std::getenv("TMPDIR");
  std::string pattern = std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/velmarik-serverbench-XXXXXX";
  if (mkdtemp(pattern.data()) == nullptr) Fail("cannot make a scratch folder");
  bench.scratch = pattern;
  bench.server.Query("postgres", std::string("CREATE DATABASE ") + kDatabase);

  std::string error;
  const std::string rows_file = (bench.scratch / "Rows").string();
  if (!MakeDatabase(rows_file, {kRows, 0, 7}, &error)) Fail(error);
  TimedRun exporting = ProgramRun(bench, {"--export-csv", rows_file});
  exporting.stdout_file = bench.rows_csv = (bench.scratch / "rows.csv").string();
  Checked("the export of the generated file", exporting);
  std::filesystem::remove(rows_file);
  {
    std::ifstream in(bench.rows_csv, std::ios::binary);
    bench.numbered_csv = (bench.scratch / "numbered.csv").string();
    std::ofstream out(bench.numbered_csv, std::ios::binary | std::ios::trunc);
    std::string line;
    std::int64_t number = 0;
    while (std::getline(in, line)) out << (number++ == 0 ? std::string("record_number") : std::to_string(number - 1)) << ',' << line << '\n';
    if (!out) Fail("cannot write " + bench.numbered_csv);
  }

  std::string keys = "\n1\n";
  std::string sql;
  CitationGenerator generator(11);
  for (int n = 1; n <= kAddCitations; ++n) AddCitation(generator.Next(n), n, n == kAddCitations, keys, sql);
  bench.add_keys = WriteFile(bench, "add-keys.txt", keys + "7\n");
  bench.add_sql = WriteFile(bench, "add.sql", sql);

  // The table every scan reads, imported once by the program.
  Checked("the program's import of the 1,000,000 rows",
          ProgramRun(bench, {"--import-csv", bench.rows_csv, Uri(bench, kScanTable)}));
  const std::string shape =
      "SELECT string_agg(column_name || ' ' || data_type || coalesce(character_maximum_length::text, ''), ', '"
      " ORDER BY ordinal_position) FROM information_schema.columns WHERE table_name = ";
  Sql(bench, std::string("CREATE TABLE column_check ") + kColumns);
  const std::string expected = bench.server.Query(kDatabase, shape + "'column_check'");
  const std::string program = bench.server.Query(kDatabase, shape + SqlText(kScanTable));
  if (expected != program) Fail("the program's table has other columns than the anchors': " + program);
  Sql(bench, "DROP TABLE column_check");
  bench.server.Query(kDatabase, "VACUUM ANALYZE");
}

struct Figures {
  std::map<std::string, std::vector<double>> times;
  std::map<std::string, long> peak_kilobytes;
  void Add(const std::string& name, const TimedResult& result) {
    times[name].push_back(result.milliseconds);
    peak_kilobytes[name] = std::max(peak_kilobytes[name], result.peak_kilobytes);
  }
  double Of(const std::string& name) const {
    auto found = times.find(name);
    return found == times.end() ? 0 : Median(found->second);
  }
};

void Scans(const Bench& bench, Figures& figures) {
  figures.Add("copy-out", Psql(bench, std::string("\\copy (SELECT * FROM \"") + kScanTable +
                                          "\" ORDER BY record_number) TO '/dev/null'"));
  // SEARCH by plate for "#", which no generated plate holds.
  static const std::string search_keys = WriteFile(bench, "search-keys.txt", "\n4\n1\n#\n\n7\n");
  figures.Add("search", Checked("SEARCH", ProgramRun(bench, {Uri(bench, kScanTable)}, search_keys)));
  static const std::string print_keys = WriteFile(bench, "print-keys.txt", "\n3\np\n7\n");
  TimedRun print = ProgramRun(bench, {Uri(bench, kScanTable)}, print_keys);
  const std::string report = (bench.scratch / "report.prn").string();
  print.environment["VELMARIK_PRINTER"] = report;
  print.peak_memory_file = (bench.scratch / "peak.txt").string();
  figures.Add("print", Checked("PRINT", print));
  std::filesystem::remove(report);
  TimedRun exporting = ProgramRun(bench, {"--export-csv", Uri(bench, kScanTable)});
  exporting.peak_memory_file = (bench.scratch / "peak.txt").string();
  figures.Add("export", Checked("--export-csv", exporting));
}

void Adds(const Bench& bench, Figures& figures, int run) {
  Sql(bench, std::string("DROP TABLE IF EXISTS add_anchor; CREATE TABLE add_anchor ") + kColumns);
  figures.Add("insert", Checked("psql -f add.sql", PsqlRun(bench, {"-f", bench.add_sql})));
  const std::string table = "Add" + std::to_string(run);
  figures.Add("add", Checked("ADD", ProgramRun(bench, {Uri(bench, table)}, bench.add_keys)));
  if (bench.server.Query(kDatabase, "SELECT count(*) FROM \"" + table + "\"") != std::to_string(kAddCitations) + "\n") {
    Fail("ADD did not store its " + std::to_string(kAddCitations) + " citations");
  }
  Sql(bench, "DROP TABLE add_anchor; DROP TABLE \"" + table + "\"");
}

void Imports(const Bench& bench, Figures& figures, int run) {
  Sql(bench, std::string("DROP TABLE IF EXISTS import_anchor; CREATE TABLE import_anchor ") + kColumns);
  // An empty field of a CSV is NULL to COPY unless the column is named here; the
  // program's empty texts are empty strings.
  figures.Add("copy-in", Psql(bench, "\\copy import_anchor FROM '" + bench.numbered_csv +
                                         "' (FORMAT csv, HEADER, FORCE_NOT_NULL (lic, lis, liy, vma, vmo, vyr, vco,"
                                         " last_name, first_name, address, city, state, zip))"));
  Sql(bench, "DROP TABLE import_anchor");
  const std::string table = "Import" + std::to_string(run);
  figures.Add("import", Checked("--import-csv", ProgramRun(bench, {"--import-csv", bench.rows_csv, Uri(bench, table)})));
  Sql(bench, "DROP TABLE \"" + table + "\"");
}

// The median wait from an Enter in VIEW to the next record on the screen.
double ViewWait(const Bench& bench, const std::string& table) {
  PtyScreen screen;
  const std::map<std::string, std::string> environment = {
      {"PATH", "/usr/bin:/bin"}, {"HOME", bench.scratch.string()}, {"TERM", "xterm-256color"},
      {"LANG", "C.UTF-8"},       {"LC_ALL", "C.UTF-8"},            {"VELMARIK_PRINTER", "/dev/null"}};
  if (!screen.Start({kProgram, Uri(bench, table)}, bench.scratch.string(), environment, false)) Fail("VIEW: no start");
  auto answer = [&](const std::string& text, const std::string& keys) {
    if (!screen.WaitUntil([&] { return screen.ScreenContains(text); }, 20s)) Fail("VIEW: no \"" + text + "\"");
    screen.Type(keys);
  };
  // Generated citation numbers run upwards from 1001 with the record number.
  auto shown = [&](int record) { return "Citation number:    " + std::to_string(1000 + record); };
  answer("press enter to continue", "\r");
  answer("Choice (1-7):", "2\r");
  answer(shown(1), "");
  std::vector<double> waits;
  for (int record = 2; record <= kViewEnters + 1; ++record) {
    screen.WaitQuiet(2ms, 1s);
    const auto start = Clock::now();
    screen.Type("\r");
    if (!screen.WaitUntil([&] { return screen.ScreenContains(shown(record)); }, 20s)) Fail("VIEW: no record");
    waits.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
  }
  // Ctrl-C ends the program with *Break*, after a key; the keys of its short pause
  // before that are thrown away, so keys go on until the terminal closes.
  screen.Type("\x03");
  answer("Hit any key to return to system", " ");
  for (int i = 0; i < 50 && screen.Pump(100ms) && screen.Pump(100ms); ++i) screen.Type(" ");
  if (screen.WaitForExit(20s) != 130) Fail("VIEW: no end after Ctrl-C");
  return Median(waits);
}

// 32 clerks add 100 citations each while `searchers_count` programs search; the
// citations per second.
double ManyClerks(const Bench& bench, int searchers_count) {
  const std::string table = "Clerks";
  std::vector<StartedRun> clerks;
  std::vector<std::string> clerk_keys;
  for (int clerk = 0; clerk < kClerks; ++clerk) {
    std::string keys = "\n1\n";
    std::string unused;
    CitationGenerator generator(100 + static_cast<std::uint64_t>(clerk));
    for (int n = 1; n <= kClerkCitations; ++n) AddCitation(generator.Next(n), n, n == kClerkCitations, keys, unused);
    clerk_keys.push_back(WriteFile(bench, "clerk-" + std::to_string(clerk) + ".txt", keys + "7\n"));
  }
  // Each searcher lists every citation by name, over and over.
  std::string searches = "\n";
  for (int i = 0; i < 200; ++i) searches += "4\n2\n\n\n";
  const std::string search_keys = WriteFile(bench, "searcher.txt", searches + "7\n");
  // The table exists before anyone adds, so that only adding is timed.
  Sql(bench, "CREATE TABLE \"" + table + "\" (LIKE \"" + kScanTable + "\" INCLUDING ALL)");

  std::vector<StartedRun> searchers;
  for (int s = 0; s < searchers_count; ++s) searchers.push_back(StartTimed(ProgramRun(bench, {Uri(bench, table)}, search_keys)));
  const auto start = Clock::now();
  for (const std::string& keys : clerk_keys) clerks.push_back(StartTimed(ProgramRun(bench, {Uri(bench, table)}, keys)));
  for (const StartedRun& clerk : clerks) {
    if (FinishTimed(clerk).status != 0) Fail("a clerk did not end normally");
  }
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  for (const StartedRun& searcher : searchers) {
    const int status = FinishTimed(searcher).status;
    if (status != 0) Fail("a searcher ended with status " + std::to_string(status));
  }
  const std::string total = std::to_string(kClerks * kClerkCitations);
  const std::string numbers = bench.server.Query(
      kDatabase, "SELECT count(*), count(DISTINCT record_number), min(record_number), max(record_number) FROM \"" +
                     table + "\"");
  if (numbers != total + "|" + total + "|1|" + total + "\n") Fail("the clerks' numbers are not 1.." + total + ": " + numbers);
  Sql(bench, "DROP TABLE \"" + table + "\"");
  return kClerks * kClerkCitations / seconds;
}

void Row(const char* figure, double value, const char* unit, const char* anchor, double anchor_value, const char* target) {
  std::printf("  %-44s %10.1f %-4s %-34s %10.1f %-4s %6.2fx  %s\n", figure, value, unit, anchor, anchor_value, unit,
              anchor_value > 0 ? value / anchor_value : 0.0, target);
}

int Main(int argc, char** argv) {
  int runs = 5;
  static const option kOptions[] = {{"runs", required_argument, nullptr, 'r'}, {nullptr, 0, nullptr, 0}};
  for (int c; (c = getopt_long(argc, argv, "", kOptions, nullptr)) != -1;) {
    if (c != 'r') {
      std::fprintf(stderr, "usage: velmarik-serverbench [--runs N]\n");
      return 2;
    }
    runs = std::max(1, std::atoi(optarg));
  }
  Bench bench;
  try {
    std::printf("Preparing: a server of its own in %s, 1,000,000 rows imported by the program...\n",
                bench.server.SocketFolder().c_str());
    std::fflush(stdout);
    Prepare(bench);
    Sql(bench, "CREATE TABLE \"View1k\" (LIKE \"Velmarik\" INCLUDING ALL); CREATE TABLE \"View100k\" (LIKE \"Velmarik\" INCLUDING ALL);"
               " INSERT INTO \"View1k\" SELECT * FROM \"Velmarik\" WHERE record_number <= 1000;"
               " INSERT INTO \"View100k\" SELECT * FROM \"Velmarik\" WHERE record_number <= 100000");
    bench.server.Query(kDatabase, "VACUUM ANALYZE");

    Figures figures;
    for (int run = 0; run < runs; ++run) {
      Scans(bench, figures);
      Adds(bench, figures, run);
      Imports(bench, figures, run);
      figures.times["view-1k"].push_back(ViewWait(bench, "View1k"));
      figures.times["view-100k"].push_back(ViewWait(bench, "View100k"));
      figures.times["view-1m"].push_back(ViewWait(bench, kScanTable));
      std::printf("  run %d of %d done\n", run + 1, runs);
      std::fflush(stdout);
    }
    const double clerks_rate = ManyClerks(bench, kSearchers);
    // The same without searchers tells what the searches cost the clerks.
    const double clerks_alone_rate = ManyClerks(bench, 0);
    const double single_rate = kAddCitations / (figures.Of("add") / 1000);

    std::printf("\nThe program on a PostgreSQL server of its own (median of %d; ratio = figure / anchor):\n", runs);
    std::printf("  %-44s %15s %-34s %15s %7s  %s\n", "figure", "", "anchor, same run", "", "ratio", "target");
    const double copy_out = figures.Of("copy-out");
    Row("SEARCH, no match, 1,000,000 rows", figures.Of("search"), "ms", "psql \\copy (SELECT ... ORDER BY) TO", copy_out, "<= 2x");
    Row("PRINT to a file, 1,000,000 rows", figures.Of("print"), "ms", "psql \\copy (SELECT ... ORDER BY) TO", copy_out, "<= 2x");
    Row("--export-csv, 1,000,000 rows", figures.Of("export"), "ms", "psql \\copy (SELECT ... ORDER BY) TO", copy_out, "<= 2x");
    Row("ADD, 1,000 citations, a transaction each", figures.Of("add"), "ms", "psql, 1,000 INSERT transactions", figures.Of("insert"), "<= 2x");
    Row("--import-csv, 1,000,000 rows", figures.Of("import"), "ms", "psql \\copy t FROM file CSV HEADER", figures.Of("copy-in"), "<= 2x");
    Row("VIEW, Enter to next record, 100,000 rows", figures.Of("view-100k"), "ms", "the same on 1,000 rows", figures.Of("view-1k"), "flat");
    Row("VIEW, Enter to next record, 1,000,000 rows", figures.Of("view-1m"), "ms", "the same on 1,000 rows", figures.Of("view-1k"), "flat");
    Row("32 clerks adding, none searching: citations/s", clerks_alone_rate, "/s", "one program's ADD rate", single_rate,
        "report");
    Row("32 clerks adding, 4 searching: citations/s", clerks_rate, "/s", "one program's ADD rate", single_rate, "report");
    std::printf("  peak memory: PRINT %ld KB, --export-csv %ld KB (target < 16,384 KB)\n", figures.peak_kilobytes["print"],
                figures.peak_kilobytes["export"]);
    std::printf("  the 32 clerks' record numbers: exactly 1..%d\n", kClerks * kClerkCitations);
  } catch (const std::exception& failure) {
    std::fprintf(stderr, "velmarik-serverbench: %s\n", failure.what());
    if (!bench.scratch.empty()) std::filesystem::remove_all(bench.scratch);
    return 1;
  }
  std::filesystem::remove_all(bench.scratch);
  return 0;
}

}  // namespace
}  // namespace velmarik::bench

int main(int argc, char** argv) { return velmarik::bench::Main(argc, argv); }
