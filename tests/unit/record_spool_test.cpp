// The spool gives back every record in the order added, across blocks, as often as
// it is rewound (in the middle of its reading too), and leaves no file behind; runs
// written to several streams side by side come back in the order of the runs, and
// runs begun and not kept never come back.
#include "db/record_spool.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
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

// Runs are written to the streams side by side, as the threads that check rows
// write them, and kept in order: they come back in the order of the runs, whatever
// stream each went to and however many records it holds.
TEST(RecordSpoolTest, RunsOfSeveralStreamsComeBackInTheOrderOfTheRuns) {
  TemporaryDirectory directory;
  testing::EnvironmentVariable tmpdir("TMPDIR", directory.Path().c_str());
  const std::size_t write = SpoolStream::kWriteRecords;
  const std::size_t block = RecordSpool::kBlockRecords;
  const std::vector<std::size_t> runs = {0, 1, write - 1, write, write + 1, 3, block + 5, 0, 0, 17, 2 * block, 1};
  for (std::size_t streams : {std::size_t{1}, std::size_t{2}, std::size_t{5}}) {
    RecordSpool spool(streams);
    ASSERT_EQ(spool.Streams(), streams);
    std::vector<std::string> added;
    float number = 0;
    // As many runs begun at once as there are streams, their records added in turn.
    for (std::size_t first = 0; first < runs.size(); first += streams) {
      const std::size_t last = std::min(runs.size(), first + streams);
      std::vector<std::vector<std::string>> records(last - first);
      for (std::size_t run = first; run < last; ++run) spool.StreamOf(static_cast<std::int64_t>(run)).BeginRun();
      for (std::size_t n = 0; n < 2 * block + 1; ++n) {
        for (std::size_t run = first; run < last; ++run) {
          if (n >= runs[run]) continue;
          const CitationRecord record = BlankRecord(++number);
          spool.StreamOf(static_cast<std::int64_t>(run)).Add(record);
          records[run - first].push_back(RecordBytes(record));
        }
      }
      for (std::size_t run = last; run-- > first;) spool.StreamOf(static_cast<std::int64_t>(run)).EndRun();
      for (std::size_t run = first; run < last; ++run) {
        ASSERT_EQ(spool.Runs(), static_cast<std::int64_t>(run));
        spool.KeepRun();
        added.insert(added.end(), records[run - first].begin(), records[run - first].end());
      }
    }
    EXPECT_EQ(spool.Count(), static_cast<std::int64_t>(added.size())) << streams << " streams";
    EXPECT_EQ(ReadBack(spool), added) << streams << " streams";
    EXPECT_EQ(ReadBackInBlocks(spool), added) << streams << " streams, read in blocks";
    spool.Rewind(SpoolReading::Last);
    std::vector<std::string> last;
    while (const CitationRecord* record = spool.Next()) last.push_back(RecordBytes(*record));
    EXPECT_EQ(last, added) << streams << " streams, read for the last time";
  }
}

// Runs begun and not kept are forgotten: their records never come back, and the
// runs begun next in their streams take their place, whether they were ended or not.
TEST(RecordSpoolTest, RunsNotKeptAreDroppedAndTheNextOnesTakeTheirPlace) {
  TemporaryDirectory directory;
  testing::EnvironmentVariable tmpdir("TMPDIR", directory.Path().c_str());
  for (std::size_t streams : {std::size_t{1}, std::size_t{2}, std::size_t{5}}) {
    RecordSpool spool(streams);
    std::vector<std::string> kept;
    float number = 0;
    auto write_run = [&](std::size_t records, bool keep) {
      SpoolStream& stream = spool.StreamOf(spool.Runs());
      stream.BeginRun();
      for (std::size_t n = 0; n < records; ++n) {
        const CitationRecord record = BlankRecord(++number);
        stream.Add(record);
        if (keep) kept.push_back(RecordBytes(record));
      }
      stream.EndRun();
      if (keep) spool.KeepRun();
    };
    write_run(3, true);
    write_run(SpoolStream::kWriteRecords + 2, true);
    // A run begun in each stream after the kept ones, of records that must not come
    // back: one of them not ended.
    for (std::size_t run = 0; run < streams; ++run) {
      SpoolStream& stream = spool.StreamOf(spool.Runs() + static_cast<std::int64_t>(run));
      stream.BeginRun();
      for (std::size_t n = 0; n < 5 + run * SpoolStream::kWriteRecords; ++n) stream.Add(BlankRecord(-1.0F));
      if (run + 1 < streams) stream.EndRun();
    }
    spool.DropUnkeptRuns();
    write_run(1, true);
    write_run(0, true);
    write_run(SpoolStream::kWriteRecords, true);
    // And once more, after a run that was ended and then dropped.
    SpoolStream& dropped = spool.StreamOf(spool.Runs());
    dropped.BeginRun();
    dropped.Add(BlankRecord(-1.0F));
    dropped.EndRun();
    spool.DropUnkeptRuns();
    write_run(7, true);
    EXPECT_EQ(spool.Runs(), 6) << streams << " streams";
    EXPECT_EQ(spool.Count(), static_cast<std::int64_t>(kept.size())) << streams << " streams";
    EXPECT_EQ(ReadBack(spool), kept) << streams << " streams";
    EXPECT_EQ(ReadBackInBlocks(spool), kept) << streams << " streams, read again in blocks";
  }
}

TEST(RecordSpoolTest, AMissingTemporaryDirectoryStopsTheProgram) {
  setenv("TMPDIR", "/nonexistent/velmarik", 1);
  EXPECT_EQ(testing::ErrorOf([] { RecordSpool spool; }), 76);
  unsetenv("TMPDIR");
}

}  // namespace
}  // namespace velmarik
