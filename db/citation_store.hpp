// CitationStore: where the citations of one database live, and the one way the
// operations reach them. A database is a file of 118-byte records (db/file_store) or,
// when the user names a server, a table of a server database (db/server_store).
// Each operation opens its store at its start and closes it before it returns.
// Failures stop the program with the numbered errors of the store, as the file's do;
// no operation returns an error.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "db/citation_record.hpp"

namespace velmarik {

// Which database the operations work on: a file, or a table of a server database.
struct StoreName {
  // A file, named as the program names it (code page 437).
  StoreName(std::string file_name) : name(std::move(file_name)) {}  // NOLINT: a file is the usual case
  StoreName(const char* file_name) : name(file_name) {}              // NOLINT
  StoreName(std::string server_uri, std::string table) : server(std::move(server_uri)), name(std::move(table)) {}

  bool OnServer() const { return !server.empty(); }

  // The server's connection URI without its "#TABLE"; empty for a file.
  std::string server;
  // The file name, or the table name: what the header, the report and SEARCH show.
  std::string name;
};

enum class StoreAccess {
  Record,  // as the operations open it: created empty when missing; one that cannot be
           // written opens for reading, and the refusal shows at the first append
  Append,  // must take appends: created empty when missing, refused when it cannot be written
  Read,    // reading only: never created, and a missing one is "File not found" (53)
};

// What a stream gives for records that the store no longer holds when it comes to
// them (a file cut shorter by another program meanwhile).
enum class ScanEnd {
  Zeros,      // records of zero bytes up to the bound, as SEARCH and VIEW read them
  WholeOnly,  // nothing: the stream ends after the last whole record the store holds
};

// Records 1 to N of a store in record order, handed out one by one and read from the
// store a block at a time, so that memory stays the same at any size.
class RecordStream {
 public:
  virtual ~RecordStream() = default;
  // The next record, or nullptr after the last. It stays valid until the next call.
  virtual const CitationRecord* Next() = 0;
  // The next records, as many as fit in `into` and the stream has, as Next would give
  // them one by one; how many, 0 at the end.
  virtual std::size_t Take(std::span<CitationRecord> into) {
    std::size_t count = 0;
    while (count < into.size()) {
      const CitationRecord* record = Next();
      if (record == nullptr) break;
      into[count++] = *record;
    }
    return count;
  }
  // True when a stream by ScanEnd::WholeOnly ended before its bound because the store
  // had become shorter.
  virtual bool EndedShort() const = 0;
};

class CitationStore {
 public:
  virtual ~CitationStore() = default;

  // The number of whole records now.
  virtual std::int64_t RecordCount() = 0;
  // The bytes of a partial record after the whole ones (a file's torn tail); a table
  // has none.
  virtual std::int64_t PartialRecordBytes() { return 0; }
  // Reads record n (n >= 1); a record past the end reads as zero bytes.
  virtual void ReadRecord(std::int64_t n, CitationRecord& record) = 0;
  // Records 1 to `count` in record order, ending as `end` says where the store holds
  // fewer. The store stays open while the stream is used.
  virtual std::unique_ptr<RecordStream> ReadRecords(std::int64_t count, ScanEnd end = ScanEnd::Zeros) = 0;
  // Adds the citation after the last record, durably, and returns its record number.
  // Two programs adding at once never overwrite each other.
  virtual std::int64_t AppendRecord(const CitationRecord& record) = 0;
  // Adds records in order, for an import. `durable` grows by each record that will
  // stay whatever happens next: in a file the records once they are on the disk,
  // which they reach some MiB at a time (a failure leaves whole records only), on a
  // server none until FinishAppends.
  virtual void AppendRecords(std::span<const CitationRecord> records, std::int64_t& durable) = 0;
  // Before an import stops early: the records of AppendRecords that the store can
  // keep part of stay (a file puts them on the disk) and are added to `durable`; a
  // server's import is one transaction and keeps none.
  virtual void KeepAppends(std::int64_t& durable) = 0;
  // Ends the appends of AppendRecords: in a file the last of them reach the disk; on
  // a server they are one transaction, kept only now, all at once.
  virtual void FinishAppends(std::int64_t& durable) = 0;
  // Closes the store; closing twice does nothing.
  virtual void Close() = 0;
};

// Opens the store that `name` names.
std::unique_ptr<CitationStore> OpenCitationStore(const StoreName& name, StoreAccess access);

// Makes sure that the store exists, creating it empty, and changes nothing in one
// that exists.
void TouchCitationStore(const StoreName& name, StoreAccess access);

}  // namespace velmarik
