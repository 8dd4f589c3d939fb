// The new database file of an import: there only for a file that does not exist,
// unnamed (nothing in its folder) until it is named, holding exactly the records
// written to their places and no more (nor room for more), and left unnamed, its records readable, when
// a file of its name came meanwhile.
#include "db/new_database_file.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/unit/citation_files.hpp"
#include "tests/unit/test_support.hpp"

namespace velmarik {
namespace {

using testing::BlankRecord;
using testing::CurrentDirectory;
using testing::RecordBytes;
using testing::TemporaryDirectory;

std::string FileBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

std::vector<std::string> Entries(const std::filesystem::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) names.push_back(entry.path().filename());
  return names;
}

std::vector<CitationRecord> Numbered(int first, int last) {
  std::vector<CitationRecord> records;
  for (int n = first; n <= last; ++n) records.push_back(BlankRecord(static_cast<float>(n)));
  return records;
}

std::string BytesOf(const std::vector<CitationRecord>& records) {
  std::string bytes;
  for (const CitationRecord& record : records) bytes += RecordBytes(record);
  return bytes;
}

TEST(NewDatabaseFileTest, OnlyAFileThatDoesNotExistIsMadeNew) {
  TemporaryDirectory directory;
  CurrentDirectory here(directory.Path());
  std::ofstream("Velmarik") << "";
  std::filesystem::create_directory("sub");
  struct Case {
    StoreName name;
    bool made;
  } cases[] = {
      {StoreName("Velmarik"), false},
      {StoreName("VELMARIK"), false},  // found by the case rule
      {StoreName("SUB/NEW"), true},    // a folder found by the case rule
      {StoreName("New"), true},
      {StoreName("missing/New"), false},  // no such folder: the import's own error
      {StoreName("bad?name"), false},
      {StoreName(""), false},
      {StoreName("postgresql:///citations", "New"), false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(NewDatabaseFile::ForImport(c.name) != nullptr, c.made) << c.name.name;
  }
  // None of them left anything behind.
  EXPECT_EQ(Entries(".").size(), 2U);
  EXPECT_TRUE(std::filesystem::is_empty("sub"));
}

TEST(NewDatabaseFileTest, RecordsWrittenToTheirPlacesAreTheFileOnceItIsNamed) {
  TemporaryDirectory directory;
  CurrentDirectory here(directory.Path());
  auto file = NewDatabaseFile::ForImport(StoreName("Fresh"));
  ASSERT_NE(file, nullptr);
  // Room for far more records than come.
  file->MakeRoomFor(100000);
  // Out of order, and records past the end that a piece read again left there.
  file->WriteAt(5, Numbered(6, 9));
  file->WriteAt(0, Numbered(1, 5));
  file->WriteAt(9, Numbered(100, 103));
  file->WriteAt(9, Numbered(10, 10));
  EXPECT_TRUE(Entries(".").empty()) << "unnamed while written";
  file->Finish(10);
  EXPECT_TRUE(file->Name());
  EXPECT_EQ(FileBytes("Fresh"), BytesOf(Numbered(1, 10)));
  struct stat status {};
  ASSERT_EQ(stat("Fresh", &status), 0);
  EXPECT_LE(status.st_blocks * 512, 64 * 1024) << "the room not used is given back";
  file.reset();
  EXPECT_EQ(FileBytes("Fresh"), BytesOf(Numbered(1, 10)));
  EXPECT_EQ(NewDatabaseFile::ForImport(StoreName("Fresh")), nullptr);
}

TEST(NewDatabaseFileTest, AFileOfItsNameThatCameMeanwhileStaysAndTheRecordsReadBack) {
  TemporaryDirectory directory;
  CurrentDirectory here(directory.Path());
  auto file = NewDatabaseFile::ForImport(StoreName("Fresh"));
  ASSERT_NE(file, nullptr);
  const std::vector<CitationRecord> records = Numbered(1, RecordSpool::kBlockRecords + 3);
  file->WriteAt(0, records);
  file->Finish(static_cast<std::int64_t>(records.size()));
  // Another program's ADD created the file meanwhile.
  std::ofstream("Fresh", std::ios::binary) << RecordBytes(BlankRecord(7000.0F));
  EXPECT_FALSE(file->Name());
  EXPECT_EQ(FileBytes("Fresh"), RecordBytes(BlankRecord(7000.0F)));
  NewDatabaseFile::Records back(*file, static_cast<std::int64_t>(records.size()));
  std::string read;
  while (const CitationRecord* record = back.Next()) read += RecordBytes(*record);
  EXPECT_EQ(read, BytesOf(records));
  back.Rewind();
  std::string in_blocks;
  for (auto block = back.NextBlock(); !block.empty(); block = back.NextBlock()) {
    for (const CitationRecord& record : block) in_blocks += RecordBytes(record);
  }
  EXPECT_EQ(in_blocks, BytesOf(records));
  file.reset();
  EXPECT_EQ(Entries(".").size(), 1U) << "only the other program's file";
}

}  // namespace
}  // namespace velmarik
