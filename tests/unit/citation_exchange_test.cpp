// The export and the import together: a database with every byte value in its text
// fields comes back byte for byte; the export reads the file without changing it
// and leaves out a partial tail; an import with any problem writes nothing.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <bit>
#include <cstring>
#include <filesystem>
#include <limits>
#include <random>
#include <string>

#include "console/program_stop.hpp"
#include "db/citation_csv.hpp"
#include "db/record_spool.hpp"
#include "ops/citation_export.hpp"
#include "ops/citation_import.hpp"
#include "tests/unit/citation_files.hpp"
#include "tests/unit/test_support.hpp"

namespace velmarik {
namespace {

using testing::BlankRecord;
using testing::CurrentDirectory;
using testing::ErrorOf;
using testing::ReadBytes;
using testing::RecordBytes;
using testing::SetField;
using testing::TemporaryDirectory;
using testing::WriteBytes;

// The text fields of a record, each as the bytes it holds.
std::vector<std::pair<char*, std::size_t>> TextFields(CitationRecord& record) {
  return {{record.LIC, 7},   {record.LIS, 2},       {record.LIY, 2},      {record.VMA, 4},
          {record.VMO, 4},   {record.VYR, 2},       {record.VCO, 7},      {record.LastName, 15},
          {record.FirstName, 10}, {record.Address, 25}, {record.City, 25}, {record.State, 2},
          {record.ZIP, 5}};
}

// Records whose text fields hold every byte value, fields that end in blanks or in
// byte 0, fields of blanks only, and numbers of every finite kind.
std::string DamagedDatabase(std::size_t records) {
  std::mt19937 random(2400);
  const float numbers[] = {0.0F, -0.0F, 0.1F, 19.99F, 1e-7F, 16777216.0F, 3.4028235e38F,
                           -3.4028235e38F, std::numeric_limits<float>::denorm_min(),
                           std::numeric_limits<float>::min(), 123456792.0F, -45.5F};
  std::string bytes;
  int next_code = 0;
  for (std::size_t n = 0; n < records; ++n) {
    CitationRecord record = BlankRecord();
    for (auto [field, size] : TextFields(record)) {
      switch (random() % 5) {
        case 0:  // every byte value in turn
          for (std::size_t i = 0; i < size; ++i) field[i] = static_cast<char>(next_code++ % 256);
          break;
        case 1:  // random bytes, the last ones blanks
          for (std::size_t i = 0; i < size; ++i) field[i] = static_cast<char>(random() % 256);
          field[size - 1] = ' ';
          break;
        case 2:  // byte 0, then blanks
          field[0] = '\0';
          break;
        case 3:  // blanks only
          break;
        default:  // random bytes to the end, the last one not a blank
          for (std::size_t i = 0; i < size; ++i) field[i] = static_cast<char>(random() % 256);
          if (field[size - 1] == ' ') field[size - 1] = 'x';
          break;
      }
    }
    record.AmountReceived.Set(numbers[random() % std::size(numbers)]);
    // Random bit patterns, the infinite and not-a-number ones left aside.
    float citation;
    do citation = std::bit_cast<float>(static_cast<std::uint32_t>(random()));
    while (!std::isfinite(citation));
    record.CitationNumber.Set(citation);
    bytes += RecordBytes(record);
  }
  return bytes;
}

class CitationExchangeTest : public ::testing::Test {
 protected:
  CitationExchangeTest() : here_(directory_.Path()) {}

  // Exports `database` into the file "export.csv"; the error number, or 0.
  int Export(const std::string& database, ExportProgress& progress) {
    int fd = open("export.csv", O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    int error = ErrorOf([&] { ExportCitations(database, fd, progress); });
    close(fd);
    return error;
  }
  // Imports the file `csv` into `database`; the problems, or the error in `error`.
  CitationCsvErrors Import(const std::string& csv, const std::string& database, int& error,
                           ImportProgress& progress) {
    int fd = open(csv.c_str(), O_RDONLY | O_CLOEXEC);
    CitationCsvErrors errors(kListedImportErrors);
    error = ErrorOf([&] { errors = ImportCitations(fd, database, progress); });
    close(fd);
    return errors;
  }

  TemporaryDirectory directory_;
  CurrentDirectory here_;
};

TEST_F(CitationExchangeTest, DamagedDatabaseComesBackByteForByte) {
  // More records than one block of the record scan and of the spool.
  const std::string original = DamagedDatabase(RecordSpool::kBlockRecords + 300);
  for (int code = 0; code < 256; ++code) {
    ASSERT_NE(original.find(static_cast<char>(code)), std::string::npos) << code;
  }
  WriteBytes("Original", original);
  ExportProgress exported;
  ASSERT_EQ(Export("Original", exported), 0);
  EXPECT_EQ(exported.records, static_cast<std::int64_t>(RecordSpool::kBlockRecords + 300));
  EXPECT_EQ(exported.tail_bytes, 0);
  // Blocks whose rows two threads write, each taken while the one before is written.
  EXPECT_EQ(exported.written, exported.records);

  int error = 0;
  ImportProgress imported;
  CitationCsvErrors errors = Import("export.csv", "Copy", error, imported);
  ASSERT_EQ(error, 0);
  ASSERT_EQ(errors.Count(), 0) << errors.Listed()[0].place << ": " << errors.Listed()[0].problem;
  EXPECT_EQ(imported.added, exported.records);
  EXPECT_TRUE(ReadBytes("Copy") == original) << "the copy differs from the original";
}

TEST_F(CitationExchangeTest, ExportReadsTheFileWithoutChangingOrCreatingIt) {
  CitationRecord record = BlankRecord(1001.0F, 25.0F);
  SetField(record.LIC, "ABC123");
  const std::string bytes = RecordBytes(record) + RecordBytes(record) + std::string(50, '\x1A');
  WriteBytes("Velmarik", bytes);
  chmod("Velmarik", 0444);
  struct stat before {};
  stat("Velmarik", &before);

  ExportProgress progress;
  ASSERT_EQ(Export("VELMARIK", progress), 0);  // the case rule finds the file
  EXPECT_EQ(progress.records, 2);
  EXPECT_EQ(progress.tail_bytes, 50);
  EXPECT_EQ(progress.written, 2);
  std::string expected;
  AppendCitationHeader(expected);
  AppendCitationRow(expected, record);
  AppendCitationRow(expected, record);
  EXPECT_EQ(ReadBytes("export.csv"), expected);

  struct stat after {};
  stat("Velmarik", &after);
  EXPECT_EQ(ReadBytes("Velmarik"), bytes);
  EXPECT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
  EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
  EXPECT_EQ(after.st_mode, before.st_mode);

  EXPECT_EQ(Export("Missing", progress), 53);
  EXPECT_FALSE(std::filesystem::exists("Missing"));
  EXPECT_EQ(Export("no/such/folder", progress), 76);
  EXPECT_EQ(Export("bad*name", progress), 64);
}

TEST_F(CitationExchangeTest, AnImportWithAProblemWritesNothing) {
  std::string header;
  AppendCitationHeader(header);
  const std::string good = "ABC123,CA,24,FORD,F150,19,RED,SMITH,ANN,12 MAIN ST,SPRINGFIELD,IL,62701,25,1001\r\n";
  struct Case {
    const char* what;
    std::string csv;
  } cases[] = {
      {"empty file", ""},
      {"unknown column", "LIC,Notes\r\nA,B\r\n"},
      {"duplicated column", "LIC,LIC\r\nA,B\r\n"},
      {"text too long", header + good + "ABCDEFGH,,,,,,,,,,,,,,\r\n"},
      {"a character code page 437 lacks", header + good + "\xE2\x82\xAC,,,,,,,,,,,,,,\r\n"},
      {"a number that does not read", header + good + ",,,,,,,,,,,,,x,\r\n"},
      {"a number out of range", header + good + ",,,,,,,,,,,,,,1e39\r\n"},
      {"a malformed line", header + good + "\"A\"B,,,,,,,,,,,,,,\r\n"},
      {"a short row", header + good + "A,B\r\n"},
      {"the last row bad", header + good + good + ",,,,,,,,,,,,,,nan1\r\n"},
  };
  for (const Case& c : cases) {
    WriteBytes("in.csv", c.csv);
    // A database that exists keeps its bytes; one that does not is not created.
    WriteBytes("Existing", "kept");
    for (const char* database : {"Existing", "Absent"}) {
      int error = 0;
      ImportProgress progress;
      CitationCsvErrors errors = Import("in.csv", database, error, progress);
      EXPECT_EQ(error, 0) << c.what;
      EXPECT_GE(errors.Count(), 1) << c.what;
      EXPECT_EQ(progress.added, 0) << c.what;
    }
    EXPECT_EQ(ReadBytes("Existing"), "kept") << c.what;
    EXPECT_FALSE(std::filesystem::exists("Absent")) << c.what;
  }
}

TEST_F(CitationExchangeTest, ImportAppendsAfterTheWholeRecordsAndCreatesAMissingFile) {
  WriteBytes("in.csv", "CitationNumber,LIC\r\n1,A\r\n2,B\r\n");
  int error = 0;
  ImportProgress progress;
  EXPECT_EQ(Import("in.csv", "New", error, progress).Count(), 0);
  EXPECT_EQ(error, 0);
  EXPECT_EQ(progress.added, 2);
  EXPECT_EQ(progress.rows, 2);
  CitationRecord first = BlankRecord(1.0F);
  SetField(first.LIC, "A");
  CitationRecord second = BlankRecord(2.0F);
  SetField(second.LIC, "B");
  EXPECT_EQ(ReadBytes("New"), RecordBytes(first) + RecordBytes(second));

  // A partial record at the end is overwritten, as the citation form does.
  WriteBytes("Tail", RecordBytes(second) + "partial");
  EXPECT_EQ(Import("in.csv", "Tail", error, progress).Count(), 0);
  EXPECT_EQ(ReadBytes("Tail"), RecordBytes(second) + RecordBytes(first) + RecordBytes(second));

  // A header alone adds nothing, and still makes sure the file exists.
  WriteBytes("in.csv", "LIC\r\n");
  EXPECT_EQ(Import("in.csv", "Empty", error, progress).Count(), 0);
  EXPECT_EQ(std::filesystem::file_size("Empty"), 0u);
}

TEST_F(CitationExchangeTest, ImportIntoAFileThatCannotBeWrittenFailsBeforeWriting) {
  WriteBytes("in.csv", "LIC\r\nA\r\n");
  WriteBytes("ReadOnly", "kept");
  chmod("ReadOnly", 0444);
  chmod(directory_.Path().c_str(), 0777);
  chmod("in.csv", 0444);
  ImportProgress progress;
  int status = 0;
  pid_t child = fork();
  if (child == 0) {
    // An ordinary clerk: root could write the file anyway.
    if (setgid(testing::kNobody) != 0 || setuid(testing::kNobody) != 0) _exit(250);
    int error = 0;
    Import("in.csv", "ReadOnly", error, progress);
    _exit(progress.step == ImportStep::OpeningDatabase ? error : 251);
  }
  waitpid(child, &status, 0);
  EXPECT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 75);
  EXPECT_EQ(ReadBytes("ReadOnly"), "kept");
}

}  // namespace
}  // namespace velmarik
