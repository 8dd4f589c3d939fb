// RecordSpool: records kept aside in an unnamed temporary file and read back in the
// order they were added, so that a long run of records costs disk, not memory. The
// file is in $TMPDIR (else /tmp), has no name while it is used and is gone with the
// spool. A failure to create, write or read it stops the program with the error
// number of the file operations.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "db/citation_record.hpp"

namespace velmarik {

// The directory of the temporary files: $TMPDIR, else /tmp.
std::string SpoolDirectory();

class RecordSpool {
 public:
  // Records per write or read: 8192 records, 944 KiB.
  static constexpr std::size_t kBlockRecords = 8192;

  RecordSpool();
  ~RecordSpool();
  RecordSpool(const RecordSpool&) = delete;
  RecordSpool& operator=(const RecordSpool&) = delete;

  // Adds a record; only before the first Rewind.
  void Add(const CitationRecord& record);
  // The number of records added.
  std::int64_t Count() const { return count_; }
  // Ends the adding; Next then gives the records from the first on. A second
  // Rewind starts the reading again.
  void Rewind();
  // The next record, or nullptr after the last. It stays valid until the next call.
  const CitationRecord* Next();
  // The next records, at most a block of them and at least one, or none after the
  // last. They stay valid until the next call of Next or NextBlock.
  std::span<const CitationRecord> NextBlock();

 private:
  void WriteBlock();
  // Reads the block after the records read so far; false after the last.
  bool ReadBlock();

  int fd_ = -1;
  std::vector<CitationRecord> block_;
  std::size_t block_size_ = 0;  // records in `block_`
  std::size_t next_ = 0;        // the next record of `block_` to hand out
  std::int64_t count_ = 0;
  std::int64_t read_ = 0;  // records read back into blocks so far
  bool reading_ = false;
};

}  // namespace velmarik
