// FileStore: the citations in a database file (db/database_file.hpp), behind the
// store interface.
#pragma once

#include <memory>
#include <string>

#include "db/citation_store.hpp"
#include "db/database_file.hpp"

namespace velmarik {

// The file's access for a store access.
FileAccess FileAccessFor(StoreAccess access);

class FileStore : public CitationStore {
 public:
  // The appended records that wait at most for their sync: 8 MiB. Each sync costs
  // a wait for the disk of its own, and a clerk's ADD meanwhile syncs the records
  // that wait before it with its own.
  static constexpr std::int64_t kAppendsPerSync = (8 << 20) / kRecordSize;

  FileStore(const std::string& file_name, StoreAccess access);

  std::int64_t RecordCount() override { return file_.RecordCount(); }
  std::int64_t PartialRecordBytes() override;
  void ReadRecord(std::int64_t n, CitationRecord& record) override { file_.ReadRecord(n, record); }
  std::unique_ptr<RecordStream> ReadRecords(std::int64_t count, ScanEnd end) override;
  // The citation form's append: what a failed write wrote stays.
  std::int64_t AppendRecord(const CitationRecord& record) override { return file_.AppendRecord(record); }
  // The records under one short append lock each call, made durable with one
  // fdatasync, outside the lock and on a thread of its own while the next ones are
  // written, once kAppendsPerSync of them wait; a failed write leaves its whole
  // records and no part of one.
  void AppendRecords(std::span<const CitationRecord> records, std::int64_t& durable) override;
  void KeepAppends(std::int64_t& durable) override { file_.SyncAppends(durable); }
  void FinishAppends(std::int64_t& durable) override { file_.SyncAppends(durable); }
  void Close() override { file_.CloseDatabase(); }

 private:
  DatabaseFile file_;
};

}  // namespace velmarik
