// Many programs on one server table, programs killed in the middle, and the round
// trip of a file through a table: numbers stay dense, nothing is half-written or
// lost, and a file comes back byte for byte.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "server_support.hpp"

namespace velmarik::e2e {
namespace {

using testing::TestDatabase;

// The query's text ends in a newline, where strtoll stops: "200\n" gives 200. Text without leading
// digits gives 0.
std::int64_t Number(const std::string& rows) { return std::strtoll(rows.c_str(), nullptr, 10); }

// Starts one program per keys file, all at once.
std::vector<std::unique_ptr<RedirectedProgram>> StartWriters(const ScratchDirectory& directory,
                                                            const std::vector<std::string>& arguments,
                                                            const std::vector<std::string>& keys) {
  std::vector<std::unique_ptr<RedirectedProgram>> programs;
  // The result keeps the order of the keys, so programs[w] belongs to keys[w] and to the output
  // files named "writer" and w, which the tests read back when a program fails.
  for (std::size_t w = 0; w < keys.size(); ++w) {
    programs.push_back(std::make_unique<RedirectedProgram>());
    EXPECT_TRUE(programs.back()->Start(NamedRun(directory, arguments, keys[w], "writer" + std::to_string(w))));
  }
  return programs;
}

// Every writer's citations are in the table in the order it typed them: its plates
// rise with the record numbers.
void ExpectEachWriterInOrder(const TestDatabase& database) {
  // lag looks at the previous row with the same lis, so rows of different writers may interleave
  // freely. A writer's first row has no predecessor; its comparison is null and the WHERE drops
  // it. Plates numbered 1, 3, 2 would count one row as going back.
  EXPECT_EQ(database.Query("SELECT count(*) FROM (SELECT lis, lic < lag(lic) OVER (PARTITION BY lis ORDER BY "
                           "record_number) AS back FROM \"Velmarik\") AS t WHERE back"),
            "0\n");
}

TEST(ServerConcurrency, EightProgramsAddingAtOnceToAMissingTableGetTheNumbersOneToSixteenHundred) {
  TestDatabase database;
  ScratchDirectory directory;
  constexpr int kWriters = 8;
  constexpr int kEach = 200;
  std::vector<std::string> keys;
  // Serials start at 1, 1001, up to 7001, and each writer uses 200 of them, so the ranges never
  // overlap.
  for (int w = 0; w < kWriters; ++w) keys.push_back(AddKeys(w * 1000 + 1, kEach, "W" + std::to_string(w)));
  const auto start = std::chrono::steady_clock::now();
  auto programs = StartWriters(directory, {database.Uri()}, keys);
  // All the programs are already running, so waiting for them one after another does not serialize
  // them; the time taken afterwards spans from the first start to the last exit.
  for (int w = 0; w < kWriters; ++w) {
    EXPECT_EQ(programs[static_cast<std::size_t>(w)]->Wait(std::chrono::seconds(240)), 0)
        << directory.ReadFile("writer" + std::to_string(w) + ".out")
        << directory.ReadFile("writer" + std::to_string(w) + ".err");
  }
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  // 1600 distinct whole numbers between 1 and 1600 leave no room for a gap. The distinct pairs of
  // lis and lic show as well that no citation was stored twice.
  EXPECT_EQ(database.Query("SELECT count(*), count(DISTINCT record_number), min(record_number), max(record_number), "
                           "count(DISTINCT (lis, lic)) FROM \"Velmarik\""),
            "1600|1600|1|1600|1600\n");
  ExpectEachWriterInOrder(database);
  std::printf("8 writers x 200 citations: %s in %.2f s, %.0f citations/s\n",
              database.Query("SELECT count(*) || ' rows, numbers ' || min(record_number) || '..' || "
                             "max(record_number) || ', ' || count(DISTINCT record_number) || ' distinct' "
                             "FROM \"Velmarik\"").c_str(),
              seconds, kWriters * kEach / seconds);
}

TEST(ServerConcurrency, WritersKilledInTheMiddleOfAddingLeaveWholeCitationsAndDenseNumbers) {
  TestDatabase database;
  ScratchDirectory directory;
  std::vector<std::string> keys;
  // The four writers have 8000 citations to type between them, far more than the 200 rows that
  // trigger the kill, so they should still be adding when it comes.
  for (int w = 0; w < 4; ++w) keys.push_back(AddKeys(w * 10000 + 1, 2000, "K" + std::to_string(w)));
  auto programs = StartWriters(directory, {database.Uri()}, keys);
  // Killed once they are well under way.
  for (int i = 0; i < 2000; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // The writers create the table themselves, so the first queries may throw; the loop then
    // simply tries again, for at least 20 seconds in all before it gives up.
    try {
      if (Number(database.Query("SELECT count(*) FROM \"Velmarik\"")) >= 200) break;
    } catch (const std::runtime_error&) {
      // The table is not there yet.
    }
  }
  // Every writer is signalled before any is waited for, otherwise the remaining ones would go on
  // adding in the meantime.
  for (auto& program : programs) program->Signal(SIGKILL);
  // A status of 128 + 9 = 137 also proves that the writer had not finished by itself before the
  // signal.
  for (auto& program : programs) EXPECT_EQ(program->Wait(), 128 + SIGKILL);
  // The three columns check that the highest number equals the row count, that every row has its
  // fixed fields and a zip filled in, and that the 200 rows were really reached and the loop above
  // did not just run out.
  const std::string rows = database.Query(
      "SELECT count(*) = max(record_number), count(*) FILTER (WHERE city = 'SPRINGFIELD' AND first_name = 'ANN' "
      "AND vma = 'FORD' AND zip <> '') = count(*), count(*) >= 200 FROM \"Velmarik\"");
  EXPECT_EQ(rows, "t|t|t\n");
  ExpectEachWriterInOrder(database);
  std::printf("writers killed: %s", database.Query("SELECT count(*) || ' whole citations, numbers 1..' || "
                                                   "max(record_number) FROM \"Velmarik\"").c_str());
}

TEST(ServerConcurrency, AMillionRowImportKilledHalfWayAddsNothing) {
  TestDatabase database;
  ScratchDirectory directory;
  {
    // The inner block closes the stream, which flushes it, before the import opens the file.
    std::ofstream csv(directory / "big.csv", std::ios::binary);
    csv << "LIC,LIS,LIY,VMA,VMO,VYR,VCO,LastName,FirstName,Address,City,State,ZIP,AmountReceived,CitationNumber\r\n";
    char row[160];
    for (int n = 1; n <= 1000000; ++n) {
      // The citation number is n itself, which lets the last query compare it with the record
      // number. Other fields wrap: n = 1000000 gives plate R000000, zip 00000 and amount 0.25.
      const int length = std::snprintf(row, sizeof row,
                                       "R%06d,IM,24,FORD,ESCP,19,RED,LAST%d,ANN,%d MAIN STREET,SPRINGFIELD,IL,%05d,"
                                       "%d.25,%d\r\n",
                                       n % 1000000, n, n, n % 100000, n % 500, n);
      csv.write(row, length);
    }
  }
  RedirectedRun run;
  run.working_directory = directory.Path().string();
  run.arguments = {"--import-csv", "big.csv", database.Uri()};
  run.stdout_file = (directory / "import.out").string();
  run.stderr_file = (directory / "import.err").string();
  run.stdin_file = "/dev/null";
  RedirectedProgram program;
  ASSERT_TRUE(program.Start(run));
  std::int64_t sent = 0;
  // Ends at half the rows, when the program exits, or after 12000 waits of 5 ms, about a minute.
  // The assertion below tells the first case from the other two.
  for (int i = 0; i < 12000 && program.Running() && sent < 500000; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    // The view has a row only while a COPY is running; before and after that max is null and
    // coalesce turns it into 0.
    sent = Number(database.Query("SELECT coalesce(max(tuples_processed), 0) FROM pg_stat_progress_copy"));
  }
  ASSERT_GE(sent, 500000) << "the import never got half way: " << directory.ReadFile("import.err");
  program.Signal(SIGKILL);
  EXPECT_EQ(program.Wait(), 128 + SIGKILL);
  // The rows already sent belonged to a COPY that never committed, so none is visible. The table
  // itself must exist, or the query would throw.
  EXPECT_EQ(database.Query("SELECT count(*) FROM \"Velmarik\""), "0\n");
  std::printf("import killed after %lld of 1000000 rows were sent: %s rows in the table\n",
              static_cast<long long>(sent), database.Query("SELECT count(*) FROM \"Velmarik\"").c_str());

  // The same import left alone adds every row, in the order of the CSV.
  RunOutcome whole = RunProgram(directory, {"--import-csv", "big.csv", database.Uri()});
  EXPECT_EQ(whole.status, 0) << whole.err;
  EXPECT_EQ(whole.out, "1000000 citations added to " + database.Uri() + "\n");
  // A maximum of 1000000 shows that the killed run used up no numbers, and equal citation and
  // record numbers in every row show that the CSV's order was kept.
  EXPECT_EQ(database.Query("SELECT count(*), max(record_number), "
                           "count(*) FILTER (WHERE citation_number = record_number) FROM \"Velmarik\""),
            "1000000|1000000|1000000\n");
}

TEST(ServerConcurrency, AFileCopiedToATableAndBackIsTheSameByteForByte) {
  TestDatabase database;
  ScratchDirectory directory;
  // Ten thousand citations, among them every byte value in a text field.
  std::string records = RecordsOf(1, 10000 - 18);
  for (int first = 0; first < 256; first += 15) {
    StoredCitation citation = DistinctCitation(20000 + first, "BY");
    std::string bytes = RecordBytes(citation);
    for (int i = 0; i < 15; ++i) bytes[28 + static_cast<std::size_t>(i)] = static_cast<char>((first + i) % 256);
    bytes[28 + 14] = 'Z';
    records += bytes;
  }
  ASSERT_EQ(records.size(), 10000U * kRecordLength);
  directory.WriteFile("Original", records);
  const std::string program = VELMARIK_BINARY;
  // The single quotes keep the shell from acting on characters of the URI such as & or ?.
  const std::string uri = "'" + database.Uri("Copy") + "'";
  // A pipeline's status is that of its last command, so a failing export shows only through the
  // import's count or through cmp. "same" is printed only if every step joined by && succeeded.
  const std::string script = "cd '" + directory.Path().string() + "' && " + program + " --export-csv Original | " +
                             program + " --import-csv - " + uri + " && " + program + " --export-csv " + uri +
                             " | " + program + " --import-csv - Returned && cmp Original Returned && echo same";
  FILE* shell = popen(script.c_str(), "r");
  ASSERT_NE(shell, nullptr);
  std::string said;
  char buffer[256];
  while (std::fgets(buffer, sizeof buffer, shell) != nullptr) said += buffer;
  // Reading to the end of the output first lets the shell finish; pclose then waits for it and
  // returns its status.
  EXPECT_EQ(pclose(shell), 0) << said;
  EXPECT_EQ(said, "10000 citations added to " + database.Uri("Copy") + "\n10000 citations added to Returned\nsame\n");
  // cmp compared the two files with each other; this compares the result with the bytes in memory,
  // so a change to Original during the run would show too.
  EXPECT_EQ(directory.ReadFile("Returned"), records);
  std::printf("round trip: %s", said.c_str());
}

}  // namespace
}  // namespace velmarik::e2e
