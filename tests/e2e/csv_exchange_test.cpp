// velmarik --export-csv and --import-csv run as commands, without a controlling
// terminal: what they write to standard output and standard error, their exit
// status, and the database files they leave. A database with every byte value in
// its text fields goes out and comes back byte for byte; an import with problems
// writes nothing; a full disk during an import leaves whole records only.
#include <fcntl.h>
#include <signal.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <bit>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <map>
#include <random>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "citation_file.hpp"
#include "program_session.hpp"
#include "reliability_support.hpp"
#include "scratch_directory.hpp"

namespace velmarik::e2e {
namespace {

namespace fs = std::filesystem;

constexpr const char* kHeader =
    "LIC,LIS,LIY,VMA,VMO,VYR,VCO,LastName,FirstName,Address,City,State,ZIP,AmountReceived,"
    "CitationNumber\r\n";

StoredCitation Citation(int serial) {
  StoredCitation c;
  c.lic = "PL" + std::to_string(1000 + serial);
  c.lis = "CA";
  c.liy = "24";
  c.vma = "FORD";
  c.vmo = "F150";
  c.vyr = "19";
  c.vco = "RED";
  c.last_name = "MILLER";
  c.first_name = "ANN";
  c.address = "12 MAIN ST, APT " + std::to_string(serial);
  c.city = "SPRINGFIELD";
  c.state = "IL";
  c.zip = "62701";
  c.amount_received = 12.5F;
  c.citation_number = static_cast<float>(1000 + serial);
  return c;
}

std::string CitationRow(int serial) {
  return "PL" + std::to_string(1000 + serial) + ",CA,24,FORD,F150,19,RED,MILLER,ANN,\"12 MAIN ST, APT " +
         std::to_string(serial) + "\",SPRINGFIELD,IL,62701,12.5," + std::to_string(1000 + serial) + "\r\n";
}

// What a run of the program as a command left behind.
struct CommandResult {
  std::optional<int> status;
  std::string standard_output;
  std::string standard_error;
};

class CsvExchangeTest : public ::testing::Test {
 protected:
  // The program in a session of its own without a controlling terminal, standard
  // output and error kept in files of their own.
  RedirectedRun Command(std::vector<std::string> arguments, std::optional<long> file_size_limit = std::nullopt,
                        std::optional<std::string> input = std::nullopt) {
    RedirectedRun run;
    run.working_directory = directory_.Path().string();
    run.arguments = std::move(arguments);
    run.file_size_limit = file_size_limit;
    if (input) {
      outputs_.WriteFile("stdin.csv", *input);
      run.stdin_file = (outputs_ / "stdin.csv").string();
    }
    run.stdout_file = (outputs_ / "stdout").string();
    run.stderr_file = (outputs_ / "stderr").string();
    run.environment = environment_;
    return run;
  }
  CommandResult Run(std::vector<std::string> arguments, std::optional<long> file_size_limit = std::nullopt,
                    std::optional<std::string> input = std::nullopt) {
    RedirectedProgram program;
    CommandResult result;
    if (!program.Start(Command(std::move(arguments), file_size_limit, std::move(input)))) return result;
    result.status = program.Wait();
    result.standard_output = outputs_.ReadFile("stdout");
    result.standard_error = outputs_.ReadFile("stderr");
    return result;
  }
  bool Exists(const std::string& name) const { return fs::exists(directory_ / name); }
  // Starts the export of a database of `records` citations into a FIFO whose reader
  // is there first, so that the program's open of the writing end does not wait;
  // returns that reader, which never blocks.
  int StartExportIntoPipe(RedirectedProgram& program, int records) {
    std::string database;
    for (int serial = 0; serial < records; ++serial) database += RecordBytes(Citation(serial));
    directory_.WriteFile("Velmarik", database);
    const std::string pipe = (outputs_ / "pipe").string();
    EXPECT_EQ(mkfifo(pipe.c_str(), 0600), 0);
    const int reader = open(pipe.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    EXPECT_GE(reader, 0);
    RedirectedRun run = Command({"--export-csv"});
    run.stdout_file = pipe;
    EXPECT_TRUE(program.Start(run));
    return reader;
  }

  ScratchDirectory directory_;
  ScratchDirectory outputs_;
  // Set for every run that follows.
  std::map<std::string, std::string> environment_;
};

TEST_F(CsvExchangeTest, ExportWritesTheHeaderAndEveryWholeRecordAndTellsOfThePartialTail) {
  const std::string database = RecordBytes(Citation(1)) + RecordBytes(Citation(2)) + std::string(50, 'x');
  directory_.WriteFile("Velmarik", database);
  CommandResult result = Run({"--export-csv"});
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.standard_output, kHeader + CitationRow(1) + CitationRow(2));
  EXPECT_EQ(result.standard_error, "velmarik: Velmarik: the last 50 bytes, a partial record, were left out\n");
  EXPECT_EQ(directory_.ReadFile("Velmarik"), database);

  // The database named on the command line, found by the case rule.
  result = Run({"--export-csv", "VELMARIK"});
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.standard_output, kHeader + CitationRow(1) + CitationRow(2));
  EXPECT_EQ(result.standard_error, "velmarik: VELMARIK: the last 50 bytes, a partial record, were left out\n");
}

TEST_F(CsvExchangeTest, VelmarikDatabaseIsTheDatabaseOfBothFormsWhenNoneIsNamed) {
  directory_.WriteFile("Velmarik", RecordBytes(Citation(1)));
  directory_.WriteFile("Harbour", RecordBytes(Citation(2)));
  directory_.WriteFile("in.csv", kHeader + CitationRow(3));
  environment_["VELMARIK_DATABASE"] = "harbour";  // found by the case rule, as an argument is
  CommandResult result = Run({"--export-csv"});
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.standard_output, kHeader + CitationRow(2));
  result = Run({"--import-csv", "in.csv"});
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.standard_output, "1 citations added to harbour\n");
  EXPECT_EQ(directory_.ReadFile("Harbour"), RecordBytes(Citation(2)) + RecordBytes(Citation(3)));
  // A DATABASE on the command line comes first.
  result = Run({"--export-csv", "Velmarik"});
  EXPECT_EQ(result.standard_output, kHeader + CitationRow(1));
  EXPECT_EQ(directory_.ReadFile("Velmarik"), RecordBytes(Citation(1)));
}

TEST_F(CsvExchangeTest, FailuresAreOneLineWithTheErrorAndItsNumberAsTheStatus) {
  directory_.WriteFile("Velmarik", RecordBytes(Citation(1)));
  struct Case {
    const char* what;
    std::vector<std::string> arguments;
    std::optional<long> file_size_limit;
    int status;
    std::string message;
    std::size_t output_bytes = 0;
  } cases[] = {
      {"a missing database", {"--export-csv", "Nowhere"}, {}, 53, "velmarik: Nowhere: File not found (error 53)\n"},
      {"a missing folder", {"--export-csv", "no/Velmarik"}, {}, 76, "velmarik: no/Velmarik: Path not found (error 76)\n"},
      {"a bad name", {"--export-csv", "a*b"}, {}, 64, "velmarik: a*b: Bad file name (error 64)\n"},
      {"a full output", {"--export-csv"}, 100, 61, "velmarik: standard output: Disk full (error 61)\n", 100},
      {"a full temporary folder", {"--import-csv", "-"}, 100, 61,
       "velmarik: temporary file in /tmp: Disk full (error 61); nothing was added to Velmarik\n"},
      {"a missing CSV", {"--import-csv", "none.csv"}, {}, 53, "velmarik: none.csv: File not found (error 53)\n"},
      {"a folder as the CSV", {"--import-csv", "."}, {}, 75, "velmarik: .: Path/File access error (error 75); nothing was added to Velmarik\n"},
      {"a folder as the database", {"--import-csv", "-", "."}, {}, 75, "velmarik: .: Path/File access error (error 75); nothing was added to .\n"},
  };
  for (const Case& c : cases) {
    CommandResult result = Run(c.arguments, c.file_size_limit, std::string(kHeader) + CitationRow(2));
    EXPECT_EQ(result.status, c.status) << c.what;
    EXPECT_EQ(result.standard_error, c.message) << c.what;
    EXPECT_EQ(result.standard_output.size(), c.output_bytes) << c.what;
  }
  EXPECT_FALSE(Exists("Nowhere"));
  // A temporary folder that is full stops the import before the database is made.
  CommandResult result = Run({"--import-csv", "-", "Absent"}, 100, std::string(kHeader) + CitationRow(2));
  EXPECT_EQ(result.status, 61);
  EXPECT_FALSE(Exists("Absent"));
  EXPECT_EQ(directory_.ReadFile("Velmarik"), RecordBytes(Citation(1)));
}

TEST_F(CsvExchangeTest, ImportAppendsEveryRowAndSaysHowMany) {
  directory_.WriteFile("Velmarik", RecordBytes(Citation(1)));
  directory_.WriteFile("in.csv", kHeader + CitationRow(2) + CitationRow(3));
  CommandResult result = Run({"--import-csv", "in.csv"});
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.standard_output, "2 citations added to Velmarik\n");
  EXPECT_EQ(result.standard_error, "");
  EXPECT_EQ(directory_.ReadFile("Velmarik"), RecordBytes(Citation(1)) + RecordBytes(Citation(2)) + RecordBytes(Citation(3)));

  // From standard input, into a file that does not exist yet, columns in another order.
  result = Run({"--import-csv", "-", "New"}, {}, "CitationNumber,LIC\n1004,PL1004\n");
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.standard_output, "1 citations added to New\n");
  StoredCitation expected;
  expected.lic = "PL1004";
  expected.citation_number = 1004;
  EXPECT_EQ(directory_.ReadFile("New"), RecordBytes(expected));
}

TEST_F(CsvExchangeTest, ImportWithProblemsListsTwentyAndWritesNothing) {
  directory_.WriteFile("Velmarik", RecordBytes(Citation(1)));
  std::string csv = kHeader + CitationRow(2);
  for (int i = 0; i < 25; ++i) csv += "TOOLONGPLATE,,,,,,,,,,,,,,\r\n";
  csv += ",,,,,,,,,,,,,1e39,\r\n";
  csv += CitationRow(3);
  directory_.WriteFile("bad.csv", csv);
  for (const char* database : {"Velmarik", "Absent"}) {
    CommandResult result = Run({"--import-csv", "bad.csv", database});
    EXPECT_EQ(result.status, 1) << database;
    EXPECT_EQ(result.standard_output, "") << database;
    std::string expected;
    for (int line = 3; line < 23; ++line) {
      expected += "velmarik: bad.csv: line " + std::to_string(line) +
                  ", column LIC: text of 12 characters does not fit the field's 7\n";
    }
    expected += "velmarik: bad.csv: 26 problems (the first 20 listed); nothing was added to " + std::string(database) + "\n";
    EXPECT_EQ(result.standard_error, expected) << database;
  }
  EXPECT_EQ(directory_.ReadFile("Velmarik"), RecordBytes(Citation(1)));
  EXPECT_FALSE(Exists("Absent"));

  CommandResult result = Run({"--import-csv", "-"}, {}, "LIC,Remarks\r\nA,B\r\n");
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.standard_error,
            "velmarik: standard input: line 1, field 2: no field of a citation is named \"Remarks\"\n"
            "velmarik: standard input: 1 problem; nothing was added to Velmarik\n");
}

TEST_F(CsvExchangeTest, FullDiskDuringImportStopsWithWholeRecordsOnly) {
  std::string database;
  for (int serial = 1; serial <= 5; ++serial) database += RecordBytes(Citation(serial));
  directory_.WriteFile("Velmarik", database);
  std::string csv = kHeader;
  for (int serial = 6; serial <= 10; ++serial) csv += CitationRow(serial);
  directory_.WriteFile("in.csv", csv);
  // Room for three more records and part of a fourth; the spool of five fits.
  CommandResult result = Run({"--import-csv", "in.csv"}, 8 * kRecordLength + 50);
  EXPECT_EQ(result.status, ErrorExitStatus("Disk full"));
  EXPECT_EQ(result.standard_output, "");
  EXPECT_EQ(result.standard_error, "velmarik: Velmarik: Disk full (error 61) after 3 citations were added\n");
  std::string expected = database;
  for (int serial = 6; serial <= 8; ++serial) expected += RecordBytes(Citation(serial));
  EXPECT_EQ(directory_.ReadFile("Velmarik"), expected);
}

// The database bytes of the citations `first` to `last`, and their CSV rows.
std::string RecordsOfCitations(int first, int last) {
  std::string bytes;
  for (int serial = first; serial <= last; ++serial) bytes += RecordBytes(Citation(serial));
  return bytes;
}
std::string RowsOfCitations(int first, int last) {
  std::string csv = kHeader;
  for (int serial = first; serial <= last; ++serial) csv += CitationRow(serial);
  return csv;
}

TEST_F(CsvExchangeTest, FullDiskInsideABatchOfALargeImportKeepsItsWholeRecords) {
  // The import appends a block of records at a time. Its checked records wait in a
  // temporary file, which the size limit must leave room for too.
  constexpr int kBefore = 2000;
  constexpr int kRows = 1500;
  const std::string database = RecordsOfCitations(1, kBefore);
  directory_.WriteFile("in.csv", RowsOfCitations(kBefore + 1, kBefore + kRows));
  struct Case {
    int kept;
    int part;  // bytes of the next record that fit
  } cases[] = {{1100, 50}, {1024, 0}, {500, 117}, {0, 1}};
  for (const Case& c : cases) {
    directory_.WriteFile("Velmarik", database);
    CommandResult result = Run({"--import-csv", "in.csv"}, (kBefore + c.kept) * kRecordLength + c.part);
    EXPECT_EQ(result.status, ErrorExitStatus("Disk full")) << c.kept;
    EXPECT_EQ(result.standard_error, "velmarik: Velmarik: Disk full (error 61) after " + std::to_string(c.kept) +
                                         " citations were added\n");
    EXPECT_EQ(directory_.ReadFile("Velmarik"), database + RecordsOfCitations(kBefore + 1, kBefore + c.kept))
        << c.kept;
  }
}

TEST_F(CsvExchangeTest, AKillAtAnyPointOfAnImportLeavesAPrefixOfItsRows) {
  constexpr int kRows = 20000;
  const std::string database = RecordsOfCitations(1, 1);
  const std::string rows = RecordsOfCitations(2, kRows + 1);
  directory_.WriteFile("in.csv", RowsOfCitations(2, kRows + 1));
  const fs::path path = directory_ / "Velmarik";
  std::mt19937 random(23);
  for (int round = 0; round < 8; ++round) {
    directory_.WriteFile("Velmarik", database);
    RedirectedProgram program;
    ASSERT_TRUE(program.Start(Command({"--import-csv", "in.csv"})));
    // Half of the kills come while the rows are checked or the first block is
    // written, half once the appends have begun.
    if (round % 2 == 1) {
      const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
      while (fs::file_size(path) == database.size() && program.Running() &&
             std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::microseconds(200));
      }
    }
    std::this_thread::sleep_for(std::chrono::microseconds(std::uniform_int_distribution<int>(0, 30000)(random)));
    program.Signal(SIGKILL);
    program.Wait();
    const std::string after = directory_.ReadFile("Velmarik");
    ASSERT_GE(after.size(), database.size()) << round;
    ASSERT_EQ(after.compare(0, database.size(), database), 0) << round;
    // Whole records of the rows in their order, then perhaps the start of the next,
    // which reads as no citation.
    const std::string added = after.substr(database.size());
    ASSERT_LE(added.size(), rows.size()) << round;
    EXPECT_EQ(added, rows.substr(0, added.size())) << round;
    std::printf("round %d: the kill left %zu whole records and %zu bytes of the next\n", round,
                added.size() / kRecordLength, added.size() % kRecordLength);
  }
}

// Into a database file that does not exist yet, an import makes the whole file
// before it gives it its name: a kill at any point leaves no file or the whole one,
// and so does a disk that fills up, or a signal, with nothing added.
TEST_F(CsvExchangeTest, AnImportIntoANewFileLeavesNoFileOrTheWholeOne) {
  constexpr int kRows = 60000;
  const std::string records = RecordsOfCitations(1, kRows);
  directory_.WriteFile("in.csv", RowsOfCitations(1, kRows));
  // The kills come at random within the time a whole import takes here.
  const auto start = std::chrono::steady_clock::now();
  ASSERT_EQ(Run({"--import-csv", "in.csv", "Fresh"}).status, 0);
  const auto took = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start);
  std::mt19937 random(29);
  int whole = 0;
  for (int round = 0; round < 8; ++round) {
    fs::remove(directory_ / "Fresh");
    RedirectedProgram program;
    ASSERT_TRUE(program.Start(Command({"--import-csv", "in.csv", "Fresh"})));
    const auto most = static_cast<int>(took.count() * 5 / 4);
    std::this_thread::sleep_for(std::chrono::microseconds(std::uniform_int_distribution<int>(0, most)(random)));
    program.Signal(SIGKILL);
    program.Wait();
    if (Exists("Fresh")) {
      EXPECT_TRUE(directory_.ReadFile("Fresh") == records) << round << ": a named file holds every record";
      ++whole;
    }
  }
  std::printf("%d of 8 kills came after the file was named\n", whole);
  // Nothing is left in the folder but the CSV and what was named.
  for (const auto& entry : fs::directory_iterator(directory_.Path())) {
    const std::string name = entry.path().filename().string();
    EXPECT_TRUE(name == "in.csv" || name == "Fresh") << name;
  }

  fs::remove(directory_ / "Fresh");
  CommandResult full = Run({"--import-csv", "in.csv", "Fresh"}, 100 * 1024);
  EXPECT_EQ(full.status, 61);
  EXPECT_EQ(full.standard_error, "velmarik: Fresh: Disk full (error 61); nothing was added to Fresh\n");
  EXPECT_FALSE(Exists("Fresh"));

  CommandResult done = Run({"--import-csv", "in.csv", "Fresh"});
  EXPECT_EQ(done.status, 0);
  EXPECT_EQ(done.standard_output, std::to_string(kRows) + " citations added to Fresh\n");
  EXPECT_TRUE(directory_.ReadFile("Fresh") == records);
}

TEST_F(CsvExchangeTest, WarningsTellWhatTheImportNoticedWithoutStopping) {
  struct Case {
    const char* name;
    std::string database;  // before
    std::string csv;
    int status;
    std::string standard_error;
  } cases[] = {
      {"citation numbers the database holds, one of them twice in the CSV", RecordsOfCitations(1, 3),
       RowsOfCitations(2, 5) + CitationRow(3), 0, "velmarik: Velmarik: held 3 of the imported citation numbers already\n"},
      {"no number held", RecordsOfCitations(1, 3), RowsOfCitations(4, 5), 0, ""},
      {"no citation numbers on either side: 0 is no number", [] {
         StoredCitation unnumbered = Citation(1);
         unnumbered.citation_number = 0.0F;
         return RecordBytes(unnumbered);
       }(),
       "LIC,LIS,LIY,VMA,VMO,VYR,VCO,LastName,FirstName,Address,City,State,ZIP,AmountReceived\r\n"
       "A,,,,,,,B,,,,,,1\r\n",
       0, "velmarik: in.csv: no column CitationNumber: citation numbers are 0\n"},
      {"missing columns", "", "LIC,CitationNumber,LastName,FirstName,Address,City,State,ZIP,LIS,LIY,VMA,VMO,VYR\r\nA,1,B,,,,,,,,,,\r\n",
       0,
       "velmarik: in.csv: no column VCO: vehicle colours are blank\n"
       "velmarik: in.csv: no column AmountReceived: amounts are 0\n"},
      {"a header separated by semicolons", "", "LIC;LIS;CitationNumber\r\nA;CA;1\r\n", 1,
       "velmarik: in.csv: line 1, field 1: no field of a citation is named \"LIC;LIS;CitationNumber\"\n"
       "velmarik: in.csv: the header holds semicolons: the file is separated by semicolons, not commas (save it "
       "from the spreadsheet as CSV with commas)\n"
       "velmarik: in.csv: 1 problem; nothing was added to Velmarik\n"},
  };
  for (const Case& c : cases) {
    directory_.WriteFile("Velmarik", c.database);
    directory_.WriteFile("in.csv", c.csv);
    CommandResult result = Run({"--import-csv", "in.csv"});
    EXPECT_EQ(result.status, c.status) << c.name;
    EXPECT_EQ(result.standard_error, c.standard_error) << c.name;
  }
}

// Writes all of `bytes` to a descriptor that blocks.
void WriteAllTo(int fd, const std::string& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    ssize_t put = write(fd, bytes.data() + done, bytes.size() - done);
    if (put < 0 && errno == EINTR) continue;
    ASSERT_GT(put, 0) << std::strerror(errno);
    done += static_cast<std::size_t>(put);
  }
}

// A CSV of some MiB is checked in pieces on several threads, read by the threads
// themselves from a file and by the program from a pipe; either way every row is
// added in order, and the problems of a CSV that has some are those of its lines.
TEST_F(CsvExchangeTest, AnImportOfSeveralMiBAddsEveryRowInOrderFromAFileAndFromAPipe) {
  constexpr int kRows = 40000;  // about 4 MiB
  const std::string good = RowsOfCitations(1, kRows);
  // Each 997th row has a line end inside the quotes of its address, which the
  // import lists as a character that code page 437 lacks, on the line the field
  // begins on; the row takes two lines.
  std::string bad = kHeader;
  std::vector<std::int64_t> bad_lines;
  std::int64_t line = 2;
  for (int serial = 1; serial <= kRows; ++serial) {
    if (serial % 997 == 0) {
      bad += "PL1,CA,24,FORD,F150,19,RED,MILLER,ANN,\"12 MAIN ST\nAPT\",SPRINGFIELD,IL,62701,12.5,1\r\n";
      bad_lines.push_back(line);
      line += 2;
    } else {
      bad += CitationRow(serial);
      ++line;
    }
  }
  std::string problems;
  for (std::size_t i = 0; i < 20; ++i) {
    problems += "velmarik: bad.csv: line " + std::to_string(bad_lines[i]) +
                ", column Address: character U+000A is not in code page 437\n";
  }
  problems += "velmarik: bad.csv: " + std::to_string(bad_lines.size()) +
              " problems (the first 20 listed); nothing was added to Bad\n";
  directory_.WriteFile("good.csv", good);
  directory_.WriteFile("bad.csv", bad);
  for (bool pipe : {false, true}) {
    SCOPED_TRACE(pipe ? "from a pipe" : "from a file");
    for (const std::string& name : {std::string("good.csv"), std::string("bad.csv")}) {
      const std::string database = name == "good.csv" ? "Good" : "Bad";
      fs::remove(directory_ / database);
      CommandResult result;
      if (pipe) {
        // The CSV comes through a FIFO that the test writes into as the program reads.
        const std::string fifo = (directory_ / "pipe.csv").string();
        ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
        const int writer = open(fifo.c_str(), O_RDWR | O_CLOEXEC);
        ASSERT_GE(writer, 0);
        RedirectedProgram program;
        ASSERT_TRUE(program.Start(Command({"--import-csv", "pipe.csv", database})));
        WriteAllTo(writer, directory_.ReadFile(name));
        close(writer);
        result.status = program.Wait();
        result.standard_output = outputs_.ReadFile("stdout");
        result.standard_error = outputs_.ReadFile("stderr");
        fs::remove(fifo);
      } else {
        result = Run({"--import-csv", name, database});
      }
      if (name == "good.csv") {
        EXPECT_EQ(result.status, 0);
        EXPECT_EQ(result.standard_output, std::to_string(kRows) + " citations added to Good\n");
        EXPECT_EQ(result.standard_error, "");
        EXPECT_TRUE(directory_.ReadFile("Good") == RecordsOfCitations(1, kRows)) << "the records differ";
      } else {
        EXPECT_EQ(result.status, 1);
        // The CSV is named as it was given.
        std::string expected = problems;
        for (std::size_t at = 0; pipe && (at = expected.find("bad.csv", at)) != std::string::npos;) {
          expected.replace(at, 7, "pipe.csv");
        }
        EXPECT_EQ(result.standard_error, expected);
        EXPECT_FALSE(Exists("Bad"));
      }
    }
  }
}

TEST_F(CsvExchangeTest, ALongImportShowsItsProgressOnATerminalAndNothingOnAFile) {
  // The rows come through a FIFO with a pause in the middle, so the import runs
  // longer than the second after which the progress shows.
  const fs::path fifo = directory_ / "slow.csv";
  const std::string first_rows = RowsOfCitations(1, 3000);
  const std::string rest = RowsOfCitations(3001, 6000).substr(std::string_view(kHeader).size());
  for (bool terminal : {true, false}) {
    SCOPED_TRACE(terminal ? "standard error on a terminal" : "standard error in a file");
    const std::string database = terminal ? "OnTerminal" : "OnFile";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    // Read and write, so that the open waits for no reader.
    const int writer = open(fifo.c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(writer, 0);
    RedirectedRun run = Command({"--import-csv", "slow.csv", database});
    run.own_terminal = terminal;
    RedirectedProgram program;
    ASSERT_TRUE(program.Start(run));
    WriteAllTo(writer, first_rows);
    std::this_thread::sleep_for(std::chrono::milliseconds(1300));
    WriteAllTo(writer, rest);
    close(writer);
    if (terminal) {
      // The rows are counted a piece of the CSV at a time; a count after the pause
      // shows, the line is rewritten in place and ends with the count added.
      EXPECT_TRUE(program.ReadUntil(" citations checked"));
      EXPECT_TRUE(program.ReadUntil("\rvelmarik: 6000 of 6000 citations added\r\n"));
      EXPECT_TRUE(program.ReadUntil("6000 citations added to OnTerminal\r\n"));
    }
    EXPECT_EQ(program.Wait(), 0);
    if (!terminal) {
      EXPECT_EQ(outputs_.ReadFile("stderr"), "");
      EXPECT_EQ(outputs_.ReadFile("stdout"), "6000 citations added to OnFile\n");
    }
    EXPECT_EQ(directory_.ReadFile(database), RecordsOfCitations(1, 6000));
    fs::remove(fifo);
  }
}

// A database whose text fields hold every byte value, with fields that end in
// blanks, in byte 0 or in other bytes, and numbers of every finite kind.
std::string EveryByteDatabase() {
  std::mt19937 random(437);
  std::string bytes;
  for (int n = 0; n < 600; ++n) {
    std::string text(110, ' ');
    for (int i = 0; i < 110; ++i) {
      int kind = (n + i) % 7;
      if (kind < 3) text[i] = static_cast<char>((n * 110 + i) % 256);
      if (kind == 3) text[i] = static_cast<char>(random() % 256);
      if (kind == 4) text[i] = '\0';
    }
    bytes += text;
    for (int number = 0; number < 2; ++number) {
      float value;
      do value = std::bit_cast<float>(static_cast<std::uint32_t>(random()));
      while (!std::isfinite(value));
      if (n % 50 == 0) value = -0.0F;
      bytes += SingleBytes(value);
    }
  }
  return bytes;
}

TEST_F(CsvExchangeTest, ExportThenImportGivesTheSameFileByteForByte) {
  const std::string original = EveryByteDatabase();
  directory_.WriteFile("Original", original);
  CommandResult exported = Run({"--export-csv", "Original"});
  ASSERT_EQ(exported.status, 0);
  EXPECT_EQ(exported.standard_error, "");
  CommandResult imported = Run({"--import-csv", "-", "Copy"}, {}, exported.standard_output);
  ASSERT_EQ(imported.status, 0) << imported.standard_error;
  EXPECT_EQ(imported.standard_output, "600 citations added to Copy\n");
  EXPECT_TRUE(directory_.ReadFile("Copy") == original) << "the copy differs from the original";
  EXPECT_EQ(directory_.ReadFile("Original"), original);
}

TEST_F(CsvExchangeTest, ExportIntoAPipeThatClosesEndsQuietly) {
  // Far more than a pipe holds, so the export is still writing when the reader goes.
  RedirectedProgram program;
  const int reader = StartExportIntoPipe(program, 3000);
  ASSERT_FALSE(HasFailure());
  // Reads the first bytes, as `head -c 10` does, then goes away.
  std::string first;
  while (first.size() < 10) {
    pollfd descriptor{reader, POLLIN, 0};
    ASSERT_GT(poll(&descriptor, 1, 10000), 0) << "no output from the export";
    char buffer[10];
    ssize_t got = read(reader, buffer, 10 - first.size());
    if (got > 0) first.append(buffer, static_cast<std::size_t>(got));
  }
  close(reader);
  EXPECT_EQ(program.Wait(), 128 + SIGPIPE);
  EXPECT_EQ(first, std::string(kHeader).substr(0, 10));
  EXPECT_EQ(outputs_.ReadFile("stderr"), "");
}

// Another program cuts the file to 1,000 records while the export is under way (its
// reader is slow): the rows after those it had read are not rows of zero bytes, the
// export stops where the file now ends, says so and succeeds.
TEST_F(CsvExchangeTest, AnExportOfAFileThatShrinksWritesOnlyTheRecordsThatExist) {
  constexpr int kRecords = 100000;
  constexpr int kLeft = 1000;
  RedirectedProgram program;
  const int reader = StartExportIntoPipe(program, kRecords);
  ASSERT_FALSE(HasFailure());
  std::string csv;
  // Reads until the pipe is full and the program waits on it, then cuts the file.
  auto read_some = [&](int timeout_ms) {
    pollfd descriptor{reader, POLLIN, 0};
    if (poll(&descriptor, 1, timeout_ms) <= 0) return false;
    char buffer[65536];
    ssize_t got = read(reader, buffer, sizeof buffer);
    if (got > 0) csv.append(buffer, static_cast<std::size_t>(got));
    return got > 0;
  };
  ASSERT_TRUE(read_some(10000)) << "no output from the export";
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  ASSERT_EQ(truncate((directory_ / "Velmarik").c_str(), static_cast<off_t>(kLeft) * 118), 0);
  while (read_some(20000)) {
  }
  close(reader);
  EXPECT_EQ(program.Wait(), 0);
  EXPECT_EQ(outputs_.ReadFile("stderr"), "velmarik: Velmarik: the file shrank to 1000 records during the export\n");
  ASSERT_TRUE(csv.starts_with(kHeader));
  // Row after row, the citations of the file in order, and nothing else.
  std::size_t at = std::string_view(kHeader).size();
  int rows = 0;
  while (at < csv.size()) {
    const std::string expected = CitationRow(rows);
    ASSERT_EQ(csv.compare(at, expected.size(), expected), 0) << "row " << rows + 1 << ": " << csv.substr(at, 120);
    at += expected.size();
    ++rows;
  }
  EXPECT_GE(rows, kLeft);
  EXPECT_LT(rows, kRecords) << "the export did not see the file shrink";
  std::printf("the export wrote %d rows before it found the file cut to %d records\n", rows, kLeft);
}

TEST_F(CsvExchangeTest, AStopSignalWhileTheImportWaitsForTheLockAddsNothing) {
  const std::string database = RecordBytes(Citation(1));
  directory_.WriteFile("Velmarik", database);
  directory_.WriteFile("in.csv", kHeader + CitationRow(2) + CitationRow(3));
  // Another program holds the append lock.
  const std::string path = (directory_ / "Velmarik").string();
  const int holder = open(path.c_str(), O_RDWR | O_CLOEXEC);
  ASSERT_GE(holder, 0);
  struct flock lock {};
  lock.l_type = F_WRLCK;
  lock.l_whence = SEEK_SET;
  ASSERT_EQ(fcntl(holder, F_OFD_SETLK, &lock), 0);
  RedirectedProgram program;
  ASSERT_TRUE(program.Start(Command({"--import-csv", "in.csv"})));
  ASSERT_TRUE(WaitForBlockedLock(path, program)) << "the import never waited for the lock";
  program.Signal(SIGTERM);
  EXPECT_EQ(program.Wait(), SignalExitStatus(SIGTERM));
  close(holder);
  EXPECT_EQ(outputs_.ReadFile("stdout"), "");
  EXPECT_EQ(outputs_.ReadFile("stderr"), "velmarik: Velmarik: stopped by signal 15 after 0 citations were added\n");
  EXPECT_EQ(directory_.ReadFile("Velmarik"), database);
}

TEST_F(CsvExchangeTest, NeitherFormTouchesTheTerminal) {
  directory_.WriteFile("Velmarik", RecordBytes(Citation(1)));
  directory_.WriteFile("in.csv", kHeader + CitationRow(2));
  for (std::vector<std::string> arguments :
       {std::vector<std::string>{"--export-csv"}, std::vector<std::string>{"--import-csv", "in.csv"}}) {
    ProgramSession session;
    LaunchOptions options = session.Options();
    options.working_directory = directory_.Path().string();
    options.arguments = arguments;
    options.stdout_file = (directory_ / "out.txt").string();
    ASSERT_TRUE(session.Start(options));
    EXPECT_EQ(session.terminal.WaitForExit(), 0) << arguments[0];
    EXPECT_EQ(session.terminal.Received(), "") << arguments[0];
    EXPECT_TRUE(session.ModesRestored()) << arguments[0];
  }
  EXPECT_EQ(directory_.ReadFile("out.txt"), "1 citations added to Velmarik\n");
}

}  // namespace
}  // namespace velmarik::e2e
