// The database file: a headerless sequence of 118-byte records, record n at byte
// (n - 1) * 118. Every read and write goes straight to the file; a record written
// is on the disk (fdatasync) when WriteRecord returns. Failures stop the program
// with the numbered errors of the file operations.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

// The error numbers of failed opens, reads and writes (OpenErrorNumber,
// ReadWriteErrorNumber) for the file's users.
#include "console/host/host_errors.hpp"
#include "console/host/job_thread.hpp"
#include "db/citation_record.hpp"

namespace velmarik {

enum class FileAccess {
  RecordAccess,  // read-write, else write-only, else read-only
  AppendAccess,  // needs write permission: a file it cannot write is refused (75)
  ReadAccess,    // read-only, and a missing file is "File not found" (53), not created
};

// The one file slot of the program. The destructor closes it, so an ending that
// unwinds through its owner closes the file.
class DatabaseFile {
 public:
  DatabaseFile() = default;
  ~DatabaseFile();
  DatabaseFile(const DatabaseFile&) = delete;
  DatabaseFile& operator=(const DatabaseFile&) = delete;

  // Opens `name` for record access, creating it empty when it does not exist; with
  // another access, by its rules.
  void OpenDatabase(const std::string& name, FileAccess access = FileAccess::RecordAccess);
  // The file's length in bytes now.
  std::int64_t FileLength() const;
  // The number of whole records.
  std::int64_t RecordCount() const;
  // Reads record n (n >= 1); bytes past the end of the file read as zeros.
  void ReadRecord(std::int64_t n, CitationRecord& record) const;
  // Reads the `count` records from record `first` on into `records` in one go, from
  // the file as it is at that moment: bytes past its end read as zeros, and a
  // failure stops the program as in ReadRecord. Returns how many of them the file
  // held whole, so that a reader that wants only records that exist can stop there.
  std::size_t ReadRecords(std::int64_t first, std::size_t count, CitationRecord* records) const;
  // Writes record n (n >= 1) and makes it durable.
  void WriteRecord(std::int64_t n, const CitationRecord& record);
  // Writes the record after the whole records the file holds at this moment, under
  // a short advisory lock, so two programs adding at once never overwrite each
  // other; returns its record number. A write that fails leaves the bytes it wrote,
  // which read as no citation and which the next append writes over.
  std::int64_t AppendRecord(const CitationRecord& record);
  // Writes the records in order after the whole records the file holds at this
  // moment, under one short advisory lock that is not held while the disk works;
  // returns the record number of the first. The records wait for SyncAppends to be
  // durable. A write that fails part way cuts the file back to the whole records it
  // wrote, makes them and every record appended before durable, adds them all to
  // `durable` and stops with the error: the file never holds part of a record from
  // it.
  std::int64_t AppendRecords(std::span<const CitationRecord> records, std::int64_t& durable);
  // The records of AppendRecords that wait for SyncAppends, or for the sync that
  // StartSyncAppends started, and that StartSyncAppends has not handed on yet.
  std::int64_t PendingAppends() const { return pending_appends_ - syncing_appends_; }
  // Makes the records of AppendRecords durable (one fdatasync) and adds them to
  // `durable`. When that fails, the pending records are cut away again, as long as
  // no other program has appended behind them, and the program stops.
  void SyncAppends(std::int64_t& durable);
  // The same on a thread of its own, so that the appends go on while the disk
  // works: the sync started before is waited for first, and its records added to
  // `durable` then (its failure stops the program as SyncAppends's does). Where no
  // thread can be had, it is SyncAppends.
  void StartSyncAppends(std::int64_t& durable);
  // Closes the file; closing when nothing is open does nothing.
  void CloseDatabase();
  bool IsOpen() const { return fd_ >= 0; }

 private:
  // Closes the slot, then stops the program with the error: a failed read or write
  // never leaves the file open behind the report.
  [[noreturn]] void Fail(int number) const;
  void CloseSlot() const;
  // Writes record n and makes it durable; the error number of a failure, else 0.
  int Write(std::int64_t n, const CitationRecord& record);
  // Writes `size` bytes at `position`; the error number of a failure, else 0, and in
  // `done` the bytes that reached the file.
  int WriteBytes(off_t position, const unsigned char* bytes, std::size_t size, std::size_t& done);
  // Makes what was written durable (fdatasync); the error number of a failure, else 0.
  int SyncData() const;
  // Takes the append lock on the whole file, waiting as long as the lock is short
  // (70 after that); false when the file system has no locks. A stop signal during
  // the wait stops the program, after the appends that wait for their sync are made
  // durable and added to `durable`, when given.
  bool TakeLock(std::int64_t* durable = nullptr);
  void ReleaseLock();
  // Cuts the file to its first `records` records.
  void CutBack(std::int64_t records);

  // Waits for the sync that StartSyncAppends started, if one runs: its records are
  // durable and added to `durable`, where given; false when it failed, with its
  // error number in `failure`.
  bool AwaitSync(std::int64_t* durable, int& failure) const;
  // After a failed sync: cuts the pending records away again, unless another
  // program's records came among or behind them, and stops the program.
  [[noreturn]] void FailSync(int error);

  // The records of AppendRecords not yet made durable (mutable: closing makes them
  // durable): from record `pending_first_` on, and the file held nothing else among
  // them when the last of them were written unless `pending_interleaved_`.
  mutable std::int64_t pending_appends_ = 0;
  mutable std::int64_t pending_first_ = 0;
  std::int64_t pending_end_ = 0;  // the record number after the last of them
  mutable bool pending_interleaved_ = false;
  // The sync that runs on `sync_thread_`: the first of the pending records it makes
  // durable; and the first record, and whether others came among, of those
  // appended since it started.
  mutable std::optional<JobThread> sync_thread_;
  mutable bool syncing_ = false;
  mutable std::int64_t syncing_appends_ = 0;
  std::int64_t appends_after_sync_ = 0;
  std::int64_t first_after_sync_ = 0;
  bool interleaved_after_sync_ = false;
  mutable int sync_failure_ = 0;
  // Mutable because a failing read closes the slot before the program stops.
  mutable int fd_ = -1;
  // Opened read-only because the medium refused writing: a write is then refused
  // as on a write-protected disk (70) rather than as a missing permission (75).
  mutable bool write_protected_ = false;
};

// Refuses an empty name (52) and a malformed one (64): a control character, a
// wildcard or one of " + , : ; < = > [ ] |. The names of a server's citation tables
// pass the same checks, so that names stay portable between files and tables.
void CheckDatabaseName(const std::string& name);
// The same as a number: 0 for a good name, else the error CheckDatabaseName stops with.
int DatabaseNameError(const std::string& name);

// A new database file made whole before it has a name, for an import into a database
// file that does not exist yet: an unnamed file in the folder where the file is to
// be, which no other program sees and which an ending of any kind leaves nowhere.
// Returns its descriptor (read-write) and in `path` the name to give it; -1 where a
// file of that name exists (by the case rule), the name is none a database may
// have, or the folder cannot hold an unnamed file: the import then appends as to
// any file. Never stops the program.
int OpenUnnamedDatabaseFile(const std::string& program_name, std::string& path);
// Makes the records of such a file durable, gives it the name `path` and makes the
// name durable: 0; -1 where a file of that name came meanwhile (the file stays
// unnamed); else the error number of the failure (a failed sync of the folder stops
// the program, the file named).
int NameDatabaseFile(int fd, const std::string& path);

// Makes sure a file of that name exists, creating it empty, and changes nothing in
// a file that exists.
void TouchDatabaseFile(const std::string& name, FileAccess access);

}  // namespace velmarik
