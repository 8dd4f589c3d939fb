// The spool gives back every record in the order added, across blocks, as often as
// it is rewound (in the middle of its reading too), and leaves no file behind.
#include "db/record_spool.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/unit/citation_files.hpp"
#include "tests/unit/test_support.hpp"

namespace velmarik {
namespace {

using testing::BlankRecord;
using testing::RecordBytes;
using testing::TemporaryDirectory;

std::vector<std::string> ReadBack(RecordSpool& spool) {
  std::vector<std::string> records;
  spool.Rewind();
  while (const CitationRecord* record = spool.Next()) records.push_back(RecordBytes(*record));
  return records;
}

// The same, a block at a time after the first record.
std::vector<std::string> ReadBackInBlocks(RecordSpool& spool) {
  std::vector<std::string> records;
  spool.Rewind();
  if (const CitationRecord* record = spool.Next()) records.push_back(RecordBytes(*record));
  while (true) {
    std::span<const CitationRecord> block = spool.NextBlock();
    if (block.empty()) break;
    EXPECT_LE(block.size(), RecordSpool::kBlockRecords);
    for (const CitationRecord& record : block) records.push_back(RecordBytes(record));
  }
  return records;
}

TEST(RecordSpoolTest, RecordsComeBackInOrderAcrossBlocks) {
  TemporaryDirectory directory;
  setenv("TMPDIR", directory.Path().c_str(), 1);
  const std::size_t block = RecordSpool::kBlockRecords;
  for (std::size_t count : {std::size_t{0}, std::size_t{1}, block - 1, block, block + 1, 3 * block + 7}) {
    RecordSpool spool;
    std::vector<std::string> added;
    SpoolStream& stream = spool.StreamOf(0);
    stream.BeginRun();
    for (std::size_t n = 1; n <= count; ++n) {
      CitationRecord record = BlankRecord(static_cast<float>(n));
      stream.Add(record);
      added.push_back(RecordBytes(record));
    }
    stream.EndRun();
    spool.KeepRun();
    EXPECT_EQ(spool.Count(), static_cast<std::int64_t>(count));
    EXPECT_EQ(ReadBack(spool), added) << count;
    EXPECT_EQ(ReadBack(spool), added) << count << ", read again";
    EXPECT_EQ(ReadBackInBlocks(spool), added) << count << ", read in blocks";
    // Rewound while a block is read ahead.
    spool.Rewind();
    spool.NextBlock();
    EXPECT_EQ(ReadBack(spool), added) << count << ", rewound in the middle";
    // The last reading, which gives the file's room up behind it.
    spool.Rewind(SpoolReading::Last);
    std::vector<std::string> last;
    while (const CitationRecord* record = spool.Next()) last.push_back(RecordBytes(*record));
    EXPECT_EQ(last, added) << count << ", read for the last time";
  }
  // The spool's file never had a name there.
  EXPECT_TRUE(std::filesystem::is_empty(directory.Path()));
  unsetenv("TMPDIR");
}

TEST(RecordSpoolTest, AMissingTemporaryDirectoryStopsTheProgram) {
  setenv("TMPDIR", "/nonexistent/velmarik", 1);
  EXPECT_EQ(testing::ErrorOf([] { RecordSpool spool; }), 76);
  unsetenv("TMPDIR");
}

}  // namespace
}  // namespace velmarik
