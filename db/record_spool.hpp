// RecordSpool: records kept aside in unnamed temporary files and read back in the
// order they were added, so that a long run of records costs disk, not memory. The
// files are in $TMPDIR (else /tmp), have no name while they are used and are gone
// with the spool. A failure to create, write or read them stops the program with the
// error number of the file operations.
//
// The records are added in runs, and a spool has one file (a stream) for each thread
// that adds records at once: run k goes to stream k % Streams(), so that threads
// writing runs side by side never wait for each other's file. The program's thread
// keeps each run, in order, once it is written; only kept runs are read back. Each
// block read back is read on a thread of the spool's own while the one before is
// used, and in the last reading the room of what was read is given up on another;
// a failure of a read stops the program at the next block or at Rewind.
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

// One file of a spool, which one thread at a time adds runs to. A failed write is
// kept, not thrown, so that any thread may add; the program's thread is told when it
// keeps the run.
class SpoolStream {
 public:
  // Records per write.
  static constexpr std::size_t kWriteRecords = 256;

  explicit SpoolStream(int fd) : fd_(fd) {}
  // Starts a run after the runs written so far.
  void BeginRun();
  void Add(const CitationRecord& record) {
    block_[block_size_++] = record;
    ++run_records_;
    if (block_size_ == kWriteRecords) WriteBlock();
  }
  // Ends the run: its records are all written.
  void EndRun();

 private:
  friend class RecordSpool;
  void WriteBlock();
  void WriteAt(const void* bytes, std::size_t size, off_t position);

  int fd_;
  off_t end_ = 0;       // the end of what was written
  off_t kept_end_ = 0;  // the end of the runs kept
  off_t run_start_ = 0;  // where the run's count goes, before its records
  std::int64_t run_records_ = 0;
  std::vector<CitationRecord> block_ = std::vector<CitationRecord>(kWriteRecords);
  std::size_t block_size_ = 0;
  int failure_ = 0;  // the error number of the first failed write, or 0
};

class RecordSpool {
 public:
  // Records per read: 8192 records, 944 KiB.
  static constexpr std::size_t kBlockRecords = 8192;

  // A spool of `streams` files (at least one).
  explicit RecordSpool(std::size_t streams = 1);
  ~RecordSpool();
  RecordSpool(const RecordSpool&) = delete;
  RecordSpool& operator=(const RecordSpool&) = delete;

  std::size_t Streams() const { return streams_.size(); }
  // The stream of run `run` (from 0); only before the first Rewind.
  SpoolStream& StreamOf(std::int64_t run) { return streams_[static_cast<std::size_t>(run) % streams_.size()]; }
  // The runs kept so far, which is the number of the next run to keep.
  std::int64_t Runs() const { return runs_; }
  // Keeps run number Runs(), once its EndRun is done; a failure of its writes stops
  // the program.
  void KeepRun();
  // Forgets the runs begun after the last one kept: the next run begun in each
  // stream takes their place.
  void DropUnkeptRuns();
  // The number of records in the runs kept.
  std::int64_t Count() const { return count_; }
  // Ends the adding; Next then gives the records of the runs kept, from the first on.
  // A second Rewind starts the reading again; after one with SpoolReading::Last the
  // files give up the room of each block read, and the records cannot be read again.
  void Rewind(SpoolReading reading = SpoolReading::Again);
  // The next record, or nullptr after the last. It stays valid until the next call.
  const CitationRecord* Next();
  // The next records, at most a block of them and at least one, or none after the
  // last. They stay valid until the next call of Next or NextBlock.
  std::span<const CitationRecord> NextBlock();

 private:
  // Reads the next records of the runs, as many as `records` holds or as are left,
  // into `records`; how many, and in `failure` the error number of a failed read.
  std::size_t ReadRecords(std::span<CitationRecord> records, int& failure);
  // Waits until the spool's thread has read ahead what it was given, and stops the
  // program with its failure.
  void AwaitReadAhead();
  // Reads the block after the records read so far, and has the one after it read
  // ahead; false after the last.
  bool ReadBlock();
  // In the last reading: has the room of what was read given up, on a thread of its
  // own, a MiB or more of a stream at a time, so that neither the reading waits for
  // it nor the closing of the files at the end.
  void GiveUpRead();

  std::vector<SpoolStream> streams_;
  std::int64_t runs_ = 0;
  std::int64_t count_ = 0;
  bool reading_ = false;
  bool last_reading_ = false;  // the room of each block read is given up
  // Where the reading stands: the next run to begin, the records of the run begun
  // that are left, where each stream's reading goes on, and the records read.
  std::int64_t next_run_ = 0;
  std::int64_t run_left_ = 0;
  std::vector<off_t> read_at_;
  std::vector<off_t> given_up_;  // the room of each stream given up before this
  std::int64_t read_ = 0;
  std::vector<CitationRecord> block_;
  std::size_t block_size_ = 0;  // records in `block_`
  std::size_t next_ = 0;        // the next record of `block_` to hand out
  // The block the spool's thread reads ahead.
  std::vector<CitationRecord> other_;
  std::size_t ahead_ = 0;       // the records read ahead into `other_`
  bool reading_ahead_ = false;  // the thread has a read in hand
  int ahead_failure_ = 0;
  std::optional<JobThread> thread_;  // made for the first read ahead
  std::optional<JobThread> giving_up_;  // made for the first room given up
};

}  // namespace velmarik
