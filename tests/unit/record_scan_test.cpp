// The block reads of a record scan against one ReadRecord per record: random files
// with partial tails, a bound that reaches past the file's end, and files that
// shrink or grow while the scan runs; a scan of whole records only, which ends
// where a file that shrank now ends.
#include "db/record_scan.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <span>
#include <string>
#include <vector>

#include "console/program_stop.hpp"
#include "tests/unit/citation_files.hpp"
#include "tests/unit/test_support.hpp"

namespace velmarik {
namespace {

using testing::ErrorOf;
using testing::RecordBytes;
using testing::TemporaryDirectory;
using testing::WriteBytes;

constexpr auto kBlock = static_cast<std::int64_t>(RecordScan::kBlockRecords);

class RecordScanTest : public ::testing::Test {
 protected:
  std::string RandomBytes(std::size_t size) {
    std::string bytes(size, '\0');
    for (char& byte : bytes) byte = static_cast<char>(random_() & 0xFF);
    return bytes;
  }
  // Whole records, mostly around the block size, and a partial tail of 0 to 117 bytes.
  std::string RandomFile() {
    static const std::int64_t kCounts[] = {0, 1, 2, kBlock - 1, kBlock, kBlock + 1, 2 * kBlock, 3 * kBlock - 1};
    std::int64_t records = random_() % 2 == 0 ? kCounts[random_() % std::size(kCounts)]
                                              : static_cast<std::int64_t>(random_() % (3 * kBlock + 10));
    return RandomBytes(static_cast<std::size_t>(records) * kRecordSize + random_() % kRecordSize);
  }
  // Every record 1 to `count` as ReadRecord gives it now.
  static std::vector<std::string> RecordByRecord(const DatabaseFile& file, std::int64_t count) {
    std::vector<std::string> records;
    CitationRecord record;
    for (std::int64_t n = 1; n <= count; ++n) {
      file.ReadRecord(n, record);
      records.push_back(RecordBytes(record));
    }
    return records;
  }
  // The file as another program changes it: cut to `length`, then `added` appended.
  void Change(std::size_t length, const std::string& added) {
    int fd = open(path_.c_str(), O_WRONLY);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(ftruncate(fd, static_cast<off_t>(length)), 0);
    ASSERT_EQ(pwrite(fd, added.data(), added.size(), static_cast<off_t>(length)),
              static_cast<ssize_t>(added.size()));
    close(fd);
  }

  TemporaryDirectory directory_;
  const std::string path_ = directory_.File("Velmarik");
  std::mt19937 random_{20261224};
};

TEST_F(RecordScanTest, GivesWhatReadRecordGivesForEveryRecordOfRandomFiles) {
  for (int round = 0; round < 40; ++round) {
    WriteBytes(path_, RandomFile());
    DatabaseFile file;
    file.OpenDatabase(path_);
    const std::int64_t count = file.RecordCount();
    std::vector<std::string> expected = RecordByRecord(file, count);
    RecordScan scan(file, count);
    std::vector<std::string> scanned;
    while (const CitationRecord* record = scan.Next()) scanned.push_back(RecordBytes(*record));
    ASSERT_EQ(scanned, expected) << count << " records, round " << round;
    EXPECT_EQ(scan.Next(), nullptr) << "the scan stays at its end";
  }
}

TEST_F(RecordScanTest, ABoundPastTheEndReadsZerosAsReadRecordDoes) {
  for (int round = 0; round < 20; ++round) {
    WriteBytes(path_, RandomFile());
    DatabaseFile file;
    file.OpenDatabase(path_);
    // The bound was fixed before the file was cut short, somewhere inside a record.
    const std::int64_t bound = file.RecordCount() + static_cast<std::int64_t>(random_() % 5);
    RecordScan scan(file, bound);
    Change(static_cast<std::size_t>(file.FileLength()) / (1 + random_() % 4), "");
    std::vector<std::string> expected = RecordByRecord(file, bound);
    std::vector<std::string> scanned;
    while (const CitationRecord* record = scan.Next()) scanned.push_back(RecordBytes(*record));
    ASSERT_EQ(scanned, expected) << bound << " records, round " << round;
  }
}

TEST_F(RecordScanTest, AFileChangedMidScanIsReadAsItIsAtEachBlock) {
  for (int round = 0; round < 30; ++round) {
    std::string contents = RandomFile();
    WriteBytes(path_, contents);
    DatabaseFile file;
    file.OpenDatabase(path_);
    const std::int64_t bound = file.RecordCount();
    if (bound == 0) continue;
    std::vector<std::string> before = RecordByRecord(file, bound);
    RecordScan scan(file, bound);
    const std::int64_t taken = 1 + static_cast<std::int64_t>(random_() % static_cast<std::uint32_t>(bound));
    std::vector<std::string> scanned;
    for (std::int64_t n = 1; n <= taken; ++n) scanned.push_back(RecordBytes(*scan.Next()));
    // Another program cuts the file anywhere, or writes over its end and beyond.
    const bool shrink = random_() % 2 == 0;
    std::size_t length = random_() % (contents.size() + 1);
    Change(length, shrink ? "" : RandomBytes(contents.size() - length + random_() % (3 * kRecordSize)));
    std::vector<std::string> after = RecordByRecord(file, bound);
    while (const CitationRecord* record = scan.Next()) scanned.push_back(RecordBytes(*record));
    ASSERT_EQ(scanned.size(), static_cast<std::size_t>(bound)) << "records added after the start wait";
    // The block that held the last record taken was read before the change; every
    // later block after it.
    const std::int64_t last_block_before = (taken - 1) / kBlock;
    for (std::int64_t n = 1; n <= bound; ++n) {
      const auto& expected = (n - 1) / kBlock <= last_block_before ? before : after;
      ASSERT_EQ(scanned[n - 1], expected[n - 1])
          << "record " << n << " of " << bound << ", " << taken << " taken before the file "
          << (shrink ? "shrank" : "grew") << " to " << length;
    }
  }
}

TEST_F(RecordScanTest, AScanOfWholeRecordsOnlyEndsAtTheLastRecordAFileThatShrankHolds) {
  for (int round = 0; round < 30; ++round) {
    WriteBytes(path_, RandomFile());
    DatabaseFile file;
    file.OpenDatabase(path_);
    const std::int64_t bound = file.RecordCount();
    if (bound == 0) continue;
    std::vector<std::string> before = RecordByRecord(file, bound);
    RecordScan scan(file, bound, ScanEnd::WholeOnly);
    const std::int64_t taken = static_cast<std::int64_t>(random_() % static_cast<std::uint32_t>(bound + 1));
    std::vector<std::string> scanned;
    for (std::int64_t n = 1; n <= taken; ++n) scanned.push_back(RecordBytes(*scan.Next()));
    // Another program cuts the file anywhere, inside a record too, or not at all.
    const std::size_t length =
        random_() % 4 == 0 ? static_cast<std::size_t>(file.FileLength()) : random_() % (file.FileLength() + 1);
    Change(length, "");
    const std::int64_t left = static_cast<std::int64_t>(length / kRecordSize);
    while (const CitationRecord* record = scan.Next()) scanned.push_back(RecordBytes(*record));
    // The blocks read before the cut are given whole; after it, only what is left.
    const std::int64_t read_before = taken == 0 ? 0 : std::min(bound, (taken - 1) / kBlock * kBlock + kBlock);
    const std::int64_t expected_count = std::max(read_before, std::min(bound, left));
    ASSERT_EQ(static_cast<std::int64_t>(scanned.size()), expected_count)
        << bound << " records, " << taken << " taken before the file was cut to " << length << " bytes";
    for (std::int64_t n = 1; n <= expected_count; ++n) {
      ASSERT_EQ(scanned[n - 1], before[n - 1]) << "record " << n;
    }
    EXPECT_EQ(scan.EndedShort(), expected_count < bound);
    EXPECT_EQ(scan.Next(), nullptr) << "the scan stays at its end";
  }
}

// Take hands out, a span at a time, the records Next gives one by one, whatever
// mixes the two and however large the spans; by ScanEnd::WholeOnly on a file cut
// short before the scan, both stop at the same record.
TEST_F(RecordScanTest, TakingSpansGivesTheRecordsNextGivesOneByOne) {
  for (int round = 0; round < 60; ++round) {
    WriteBytes(path_, RandomFile());
    DatabaseFile file;
    file.OpenDatabase(path_);
    const bool whole_only = round % 2 == 1;
    const ScanEnd end = whole_only ? ScanEnd::WholeOnly : ScanEnd::Zeros;
    const std::int64_t bound = file.RecordCount() + static_cast<std::int64_t>(random_() % 3);
    std::vector<std::string> expected;
    bool expected_short = false;
    {
      RecordScan scan(file, bound, end);
      while (const CitationRecord* record = scan.Next()) expected.push_back(RecordBytes(*record));
      expected_short = scan.EndedShort();
    }
    RecordScan scan(file, bound, end);
    std::vector<std::string> taken;
    std::vector<CitationRecord> span(3 * RecordScan::kBlockRecords);
    for (int step = 0; step < 10000; ++step) {
      if (random_() % 3 == 0) {
        const CitationRecord* record = scan.Next();
        if (record == nullptr) break;
        taken.push_back(RecordBytes(*record));
        continue;
      }
      static const std::size_t kSizes[] = {1, 2, 7, RecordScan::kBlockRecords - 1, RecordScan::kBlockRecords,
                                           RecordScan::kBlockRecords + 1, 3 * RecordScan::kBlockRecords};
      const std::size_t size = random_() % 2 == 0 ? kSizes[random_() % std::size(kSizes)] : 1 + random_() % span.size();
      const std::size_t count = scan.Take(std::span(span.data(), size));
      ASSERT_LE(count, size);
      if (count == 0) break;
      for (std::size_t i = 0; i < count; ++i) taken.push_back(RecordBytes(span[i]));
    }
    ASSERT_EQ(taken, expected) << bound << " records, round " << round;
    EXPECT_EQ(scan.Take(std::span(span.data(), 5)), 0U) << "the scan stays at its end";
    EXPECT_EQ(scan.Next(), nullptr);
    EXPECT_EQ(scan.EndedShort(), expected_short);
  }
}

TEST_F(RecordScanTest, AnEmptyBoundReadsNothingAndAClosedFileIsABadFileNumber) {
  WriteBytes(path_, RandomBytes(3 * kRecordSize));
  DatabaseFile file;
  file.OpenDatabase(path_);
  EXPECT_EQ(RecordScan(file, 0).Next(), nullptr);
  EXPECT_EQ(RecordScan(file, -1).Next(), nullptr);
  file.CloseDatabase();
  EXPECT_EQ(ErrorOf([&] { RecordScan(file, 0).Next(); }), 0);
  EXPECT_EQ(ErrorOf([&] { RecordScan(file, 3).Next(); }), 52);
}

}  // namespace
}  // namespace velmarik
