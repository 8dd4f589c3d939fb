// NewDatabaseFile: the database file that an import into a file that does not exist
// yet makes whole before it has a name. While the rows are still checked, the
// threads that check them write each piece's records straight to their places in an
// unnamed file in the folder where the database is to be; the file gets its name
// only once every row is good and every record is on the disk. No other program sees
// it before, an ending of any kind (a kill or a power cut included) leaves no
// database behind, and each record is written once, while the rows are checked,
// instead of being spooled and appended after.
#pragma once

#include <sys/types.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <vector>

#include "db/citation_record.hpp"
#include "db/citation_store.hpp"
#include "db/record_spool.hpp"

namespace velmarik {

class NewDatabaseFile {
 public:
  // For the database `name` when it is a file that does not exist (by the case rule)
  // in a folder that can hold an unnamed file; else none, and the import appends as
  // to any database. Never stops the program.
  static std::unique_ptr<NewDatabaseFile> ForImport(const StoreName& name);
  NewDatabaseFile(int fd, std::string path) : fd_(fd), path_(std::move(path)) {}
  // An unnamed file is gone with its descriptor.
  ~NewDatabaseFile();
  NewDatabaseFile(const NewDatabaseFile&) = delete;
  NewDatabaseFile& operator=(const NewDatabaseFile&) = delete;

  // Takes room on the disk for about `records` records at once, so that the writes
  // need not find it a block at a time; room not used goes with Finish. Where the
  // disk has none, the records take theirs as they are written.
  void MakeRoomFor(std::int64_t records);
  // Writes `records` as records `first` (from 0) on, from any thread; a failure is
  // kept for Finish. The disk is started on the file a few MiB at a time, once all
  // the bytes before are written.
  void WriteAt(std::int64_t first, std::span<const CitationRecord> records);
  // Ends the writes: the file holds its first `count` records and no more (what was
  // written beyond was of pieces that were read again), nor room for more. A failed
  // write stops the program with its error.
  void Finish(std::int64_t count);
  // Makes its records durable and gives it the database's name: true; false when
  // a file of that name came meanwhile, which the records are then to be appended
  // to. A failure stops the program, with the file unnamed (or named, when only the
  // sync of its folder failed).
  bool Name();

  // Its first `count` records read back, as the spool gives them.
  class Records {
   public:
    Records(const NewDatabaseFile& file, std::int64_t count);
    std::int64_t Count() const { return count_; }
    void Rewind(SpoolReading reading = SpoolReading::Again);
    const CitationRecord* Next();
    std::span<const CitationRecord> NextBlock();

   private:
    bool ReadBlock();
    int fd_;
    std::int64_t count_;
    std::vector<CitationRecord> block_;
    std::int64_t read_ = 0;
    std::size_t next_ = 0;
    std::size_t size_ = 0;
  };

 private:
  // Notes the bytes [start, end) as written, and starts the disk on the whole steps
  // that all the bytes written so far now cover.
  void StartDiskThrough(off_t start, off_t end);

  int fd_;
  std::string path_;
  std::atomic<int> failure_{0};  // the error number of the first failed write
  off_t room_end_ = 0;           // the end of the room taken on the disk
  // The writes done beyond the bytes written from the start on, which the disk was
  // started on up to `started_`.
  std::mutex written_mutex_;
  std::map<off_t, off_t> written_;  // start to end
  off_t written_from_start_ = 0;
  off_t started_ = 0;
};

}  // namespace velmarik
