/*
 * Puts a database file behind the store interface: the constructor opens one DatabaseFile, and a
 * reading hands out a stream whose RecordScan refers to that same file, so the store must outlive
 * its streams and stay open while they are read.
 */
#include "db/file_store.hpp"

#include "db/record_scan.hpp"

namespace velmarik {

namespace {

class FileRecordStream : public RecordStream {
 public:
  FileRecordStream(const DatabaseFile& file, std::int64_t count, ScanEnd end) : scan_(file, count, end) {}
  const CitationRecord* Next() override { return scan_.Next(); }
  std::size_t Take(std::span<CitationRecord> into) override { return scan_.Take(into); }
  bool EndedShort() const override { return scan_.EndedShort(); }

 private:
  RecordScan scan_;
};

}  // namespace

FileAccess FileAccessFor(StoreAccess access) {
  switch (access) {
    case StoreAccess::Record:
      return FileAccess::RecordAccess;
    case StoreAccess::Append:
      return FileAccess::AppendAccess;
    case StoreAccess::Read:
      return FileAccess::ReadAccess;
  }
  // Reached only by a value outside the enumerators.
  return FileAccess::RecordAccess;
}

FileStore::FileStore(const std::string& file_name, StoreAccess access) {
  file_.OpenDatabase(file_name, FileAccessFor(access));
}

std::int64_t FileStore::PartialRecordBytes() {
  // 0 when the file ends on a record boundary; three records and 5 more bytes give 5.
  return file_.FileLength() % static_cast<std::int64_t>(kRecordSize);
}

std::unique_ptr<RecordStream> FileStore::ReadRecords(std::int64_t count, ScanEnd end) {
  return std::make_unique<FileRecordStream>(file_, count, end);
}

void FileStore::AppendRecords(std::span<const CitationRecord> records, std::int64_t& durable) {
  file_.AppendRecords(records, durable);
  // Checked after the write, so this call's records count too; fewer wait for a later call,
  // KeepAppends or FinishAppends.
  if (file_.PendingAppends() >= kAppendsPerSync) file_.StartSyncAppends(durable);
}

}  // namespace velmarik
