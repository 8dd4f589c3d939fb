// ServerStore: the citations in a table of a PostgreSQL server database, behind the
// store interface. One connection per operation (the store's life), one transaction
// per citation added and one for a whole import. The table is created when it is
// absent, as a missing file is; a table whose columns are not a citation table's is
// refused (75) and never altered.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "db/citation_store.hpp"

namespace velmarik {

class ServerConnection;

class ServerStore : public CitationStore {
 public:
  ServerStore(const StoreName& name, StoreAccess access);
  ~ServerStore() override;

  std::int64_t RecordCount() override;
  void ReadRecord(std::int64_t n, CitationRecord& record) override;
  std::unique_ptr<RecordStream> ReadRecords(std::int64_t count, ScanEnd end) override;
  // One transaction: the next record number under the table's write lock, the row,
  // COMMIT; it returns once the commit has.
  std::int64_t AppendRecord(const CitationRecord& record) override;
  // One transaction for every call until FinishAppends, the rows sent by COPY.
  void AppendRecords(std::span<const CitationRecord> records, std::int64_t& durable) override;
  // The transaction keeps nothing before it ends.
  void KeepAppends(std::int64_t&) override {}
  void FinishAppends(std::int64_t& durable) override;
  void Close() override;

 private:
  std::unique_ptr<ServerConnection> connection_;
  std::string table_;  // the quoted identifier
  // The import's transaction: the next record number, and the records sent so far.
  bool importing_ = false;
  std::int64_t next_number_ = 0;
  std::int64_t sent_ = 0;
  std::string copy_buffer_;
};

// The CHANGE listing of a server database.
struct CitationTableListing {
  std::string location;             // host:port/dbname, no user or password
  std::vector<std::string> tables;  // the names in code page 437, in byte order
  std::int64_t bytes_used = 0;      // the database's size
};
CitationTableListing ListCitationTables(const std::string& server_uri);

}  // namespace velmarik
