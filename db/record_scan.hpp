// RecordScan: the whole records 1 to N of an open database file, one after the
// other, read from the file a block of records at a time. N is fixed when the scan
// starts, so records added meanwhile wait for the next scan; a block read past the
// file's end at that moment gives zero bytes for what is missing, exactly as
// ReadRecord does, and a failed read stops the program with ReadRecord's error.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "db/citation_record.hpp"
#include "db/database_file.hpp"

namespace velmarik {

class RecordScan {
 public:
  // Records per block read: 1024 records, 118 KiB, whatever the file's size.
  static constexpr std::size_t kBlockRecords = 1024;

  // Scans records 1 to `record_count` of `file`, which must stay open meanwhile.
  RecordScan(const DatabaseFile& file, std::int64_t record_count);

  // The next record, or nullptr after record `record_count`. The record stays valid
  // until the next call.
  const CitationRecord* Next() {
    if (next_ == block_size_ && !ReadBlock()) return nullptr;
    return &block_[next_++];
  }

 private:
  // Reads the block after the current one; false when the scan is at its bound.
  bool ReadBlock();

  const DatabaseFile& file_;
  const std::int64_t record_count_;
  // The record number of the first record in `block_`.
  std::int64_t block_first_ = 1;
  std::vector<CitationRecord> block_;
  std::size_t block_size_ = 0;  // records read into `block_`
  std::size_t next_ = 0;        // index of the next record to hand out
};

}  // namespace velmarik
