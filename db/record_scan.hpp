// RecordScan: the whole records 1 to N of an open database file, one after the
// other, read from the file a block of records at a time. N is fixed when the scan
// starts, so records added meanwhile wait for the next scan. Where the file ends
// before record N at the moment a block is read, the scan's end rule decides: the
// missing records read as zero bytes, exactly as ReadRecord gives them, or the scan
// stops after the last whole record there is. A failed read stops the program with
// ReadRecord's error.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "db/citation_record.hpp"
// ScanEnd, the end rule of a stream of records.
#include "db/citation_store.hpp"
#include "db/database_file.hpp"

namespace velmarik {

class RecordScan {
 public:
  // Records per block read: 1024 records, 118 KiB, whatever the file's size.
  static constexpr std::size_t kBlockRecords = 1024;

  // Scans records 1 to `record_count` of `file`, which must stay open meanwhile.
  RecordScan(const DatabaseFile& file, std::int64_t record_count, ScanEnd end = ScanEnd::Zeros);

  // The next record, or nullptr after record `record_count` (or, by ScanEnd::WholeOnly,
  // after the last whole record). The record stays valid until the next call.
  const CitationRecord* Next() {
    if (next_ == block_size_ && !ReadBlock()) return nullptr;
    return &block_[next_++];
  }

  // The next records, as many as fit in `into` and the scan has, in the order Next
  // gives them: the rest of the block in hand, then records read straight into
  // `into`. Returns how many; 0 at the end.
  std::size_t Take(std::span<CitationRecord> into);

  // True when a scan by ScanEnd::WholeOnly ended before its bound because the file
  // had become shorter.
  bool EndedShort() const { return ended_short_; }

 private:
  // Reads the block after the current one; false when the scan is at its end.
  bool ReadBlock();

  const DatabaseFile& file_;
  const std::int64_t record_count_;
  const ScanEnd end_;
  // The record number of the first record in `block_`.
  std::int64_t block_first_ = 1;
  std::vector<CitationRecord> block_;
  std::size_t block_size_ = 0;  // records read into `block_`
  std::size_t next_ = 0;        // index of the next record to hand out
  bool ended_short_ = false;
};

}  // namespace velmarik
