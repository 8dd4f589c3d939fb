// RecordSpool: records kept aside in an unnamed temporary file and read back in the
// order they were added, so that a long run of records costs disk, not memory. The
// file is in $TMPDIR (else /tmp), has no name while it is used and is gone with the
// spool. A failure to create, write or read it stops the program with the error
// number of the file operations. Each full block is written on a thread of the
// spool's own while the next one fills, and each block read back is read there
// while the one before is used; a failure there stops the program at the next
// block or at Rewind.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "console/host/job_thread.hpp"
#include "db/citation_record.hpp"

namespace velmarik {

// The directory of the temporary files: $TMPDIR, else /tmp.
std::string SpoolDirectory();

// Whether the records will be read once more after this reading.
enum class SpoolReading { Again, Last };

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
  // Rewind starts the reading again; after one with SpoolReading::Last the file
  // gives up the room of each block read ahead, and the records cannot be read again.
  void Rewind(SpoolReading reading = SpoolReading::Again);
  // The next record, or nullptr after the last. It stays valid until the next call.
  const CitationRecord* Next();
  // The next records, at most a block of them and at least one, or none after the
  // last. They stay valid until the next call of Next or NextBlock.
  std::span<const CitationRecord> NextBlock();

 private:
  // Hands the records of `block_` to the spool's thread to write, or writes them
  // itself where no thread can be had.
  void WriteBlock();
  // Gives the spool's thread the write of `other_` at `position`, or the read of
  // the bytes there into it, and makes the thread for a write; false when there is
  // no thread.
  bool GiveTransfer(bool reading, std::size_t bytes, off_t position);
  // Waits until the spool's thread has done what it was given, and stops the
  // program with its failure.
  void AwaitTransfer();
  // Reads the block after the records read so far, and has the one after it read
  // ahead; false after the last.
  bool ReadBlock();

  int fd_ = -1;
  std::vector<CitationRecord> block_;
  // The block the spool's thread writes, or reads ahead.
  std::vector<CitationRecord> other_;
  bool last_reading_ = false;  // the room of each block read ahead is given up
  std::size_t ahead_ = 0;  // the records read ahead into `other_`
  std::optional<JobThread> thread_;  // made for the first block written
  int transfer_failure_ = 0;         // the error number of its last transfer, or 0
  std::size_t block_size_ = 0;  // records in `block_`
  std::size_t next_ = 0;        // the next record of `block_` to hand out
  std::int64_t count_ = 0;
  std::int64_t read_ = 0;  // records read back into blocks so far
  bool reading_ = false;
};

}  // namespace velmarik
