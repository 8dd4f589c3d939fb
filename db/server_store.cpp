#include "db/server_store.hpp"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "console/cp437.hpp"
#include "console/program_stop.hpp"
#include "db/citation_fields.hpp"
#include "db/database_file.hpp"
#include "db/server_connection.hpp"
#include "db/server_rows.hpp"
#include "db/server_sql.hpp"

namespace velmarik {

namespace {

// The longest name the server keeps as given (its NAMEDATALEN - 1 bytes); a longer
// one would be cut, so it is refused as a name too long for the host.
constexpr std::size_t kLongestTableName = 63;

// A name of the program (code page 437) as the server's UTF-8.
std::string TableNameText(std::string_view name) {
  std::string text;
  for (char byte : name) {
    auto code = static_cast<unsigned char>(byte);
    if (code >= 32 && code < 127) {
      text += byte;
    } else {
      text += Cp437Utf8(code);
    }
  }
  return text;
}

// A name from the server as the program's code page 437, "?" for a character it lacks.
std::string ProgramTableName(std::string_view text) {
  // One code for each character: every byte but the continuation bytes of UTF-8.
  std::size_t characters = 0;
  for (char byte : text) characters += (static_cast<unsigned char>(byte) & 0xC0) != 0x80 ? 1 : 0;
  std::string name(characters, ' ');
  ReadColumnText(text, name.data(), name.size());
  return name;
}

std::int64_t ReadWholeNumber(std::string_view text) { return std::strtoll(std::string(text).c_str(), nullptr, 10); }

// Records 1 to N of the table by COPY in record order, read as the server sends them.
// One COPY sees the table as it was when it began, so a table never shrinks under
// the stream; fewer rows than N means numbers that another SQL tool took out, and
// the stream hands out every row there is.
class ServerRecordStream : public RecordStream {
 public:
  ServerRecordStream(ServerConnection& connection, const std::string& table, std::int64_t count)
      : connection_(connection) {
    if (count > 0) connection_.StartCopyOut(CopyRecordsOutSql(table, count));
    done_ = count <= 0;
  }
  const CitationRecord* Next() override {
    while (!done_) {
      std::string_view row;
      if (!connection_.NextCopyRow(row)) {
        done_ = true;
        break;
      }
      if (reader_.Read(row, record_)) {
        return &record_;
      }
    }
    return nullptr;
  }
  bool EndedShort() const override { return false; }

 private:
  ServerConnection& connection_;
  bool done_ = false;
  CopyRowReader reader_;
  CitationRecord record_{};
};

}  // namespace

ServerStore::ServerStore(const StoreName& name, StoreAccess access) {
  CheckDatabaseName(name.name);
  const std::string table_name = TableNameText(name.name);
  if (table_name.size() > kLongestTableName) RunTimeError(64);
  connection_ = std::make_unique<ServerConnection>(name.server);
  table_ = connection_->QuotedIdentifier(table_name);

  ServerResult columns = connection_->Run(TableColumnsSql(), {table_}, false);
  if (columns.Rows() == 0) {
    // As for a file: a table whose name differs only in the case of a to z is the one
    // meant, so that "VELMARIK", as CHANGE writes it, reaches "Velmarik".
    ServerResult same = connection_->Run(SameNameButCaseSql(), {table_name}, false);
    if (same.Rows() > 0) {
      table_ = connection_->QuotedIdentifier(same.Value(0, 0));
      columns = connection_->Run(TableColumnsSql(), {table_}, false);
    }
  }
  if (columns.Rows() == 0) {
    if (access == StoreAccess::Read) RunTimeError(53, "server: there is no table " + table_ + " in " + connection_->Location());
    // Programs started at once on a missing table: the first creates it, the others
    // wait for it and find it.
    connection_->Run(BeginSql());
    connection_->Run(CreationLockSql(), {table_}, false);
    connection_->Run(CreateTableSql(table_));
    connection_->Run(CommitSql());
    columns = connection_->Run(TableColumnsSql(), {table_}, false);
  }
  std::vector<std::string> found;
  bool is_table = columns.Rows() > 0;
  for (int row = 0; row < columns.Rows(); ++row) {
    const std::string_view kind = columns.Value(row, 0);
    if (kind != "r" && kind != "p") is_table = false;
    if (!columns.IsNull(row, 1)) found.emplace_back(columns.Value(row, 1));
  }
  std::sort(found.begin(), found.end());
  if (!is_table || found != CitationColumnDescriptions()) {
    RunTimeError(75, "server: " + table_ + " is not a citation table: its columns are not those of citations");
  }
  // A role that may only read can still CHANGE to an existing table and read it; its
  // first append is refused by the server (70), as a read-only file refuses a write.
}

ServerStore::~ServerStore() = default;

std::int64_t ServerStore::RecordCount() {
  ServerResult result = connection_->Run(LastRecordNumberSql(table_));
  return ReadWholeNumber(result.Value(0, 0));
}

void ServerStore::ReadRecord(std::int64_t n, CitationRecord& record) {
  if (n < 1) RunTimeError(63);
  ServerResult result = connection_->Run(ReadRecordSql(table_), {std::to_string(n)}, true);
  std::memset(&record, 0, sizeof record);
  if (result.Rows() == 0) return;
  int column = 0;
  for (const CitationField& field : kCitationFields) {
    const std::string_view value = result.Value(0, column++);
    if (field.number) {
      NumberOf(record, field).Set(ReadColumnReal(value));
    } else {
      ReadColumnText(value, FieldBytes(record, field), field.size);
    }
  }
}

// A table's rows are never cut short as a file can be: both end rules give the rows
// there are, and a stream that found fewer than its bound says so.
std::unique_ptr<RecordStream> ServerStore::ReadRecords(std::int64_t count, ScanEnd) {
  return std::make_unique<ServerRecordStream>(*connection_, table_, count);
}

std::int64_t ServerStore::AppendRecord(const CitationRecord& record) {
  // One round trip: the table lock is held only while the server works, not across
  // the program's own wake-ups; COMMIT has ended when the answer comes.
  const std::vector<ServerStatement> statements = {
      {BeginSql(), {}}, {LockForAppendSql(table_), {}}, {AppendRecordSql(table_), RowParameters(record)}, {CommitSql(), {}}};
  ServerResult added = connection_->RunInOneTrip(statements, 2);
  return ReadWholeNumber(added.Value(0, 0));
}

void ServerStore::AppendRecords(std::span<const CitationRecord> records, std::int64_t&) {
  if (records.empty()) return;
  if (!importing_) {
    connection_->Run(BeginAppendSql(table_));
    next_number_ = RecordCount() + 1;
    connection_->StartCopyIn(CopyRecordsInSql(table_));
    copy_buffer_.clear();
    AppendCopyHeader(copy_buffer_);
    importing_ = true;
  }
  for (const CitationRecord& record : records) AppendCopyRow(copy_buffer_, next_number_++, record);
  connection_->SendCopyData(copy_buffer_);
  copy_buffer_.clear();
  sent_ += static_cast<std::int64_t>(records.size());
}

void ServerStore::FinishAppends(std::int64_t& durable) {
  if (!importing_) return;
  copy_buffer_.clear();
  AppendCopyTrailer(copy_buffer_);
  connection_->SendCopyData(copy_buffer_);
  connection_->EndCopyIn();
  connection_->Run(CommitSql());
  importing_ = false;
  durable += sent_;
  sent_ = 0;
}

void ServerStore::Close() { connection_.reset(); }

CitationTableListing ListCitationTables(const std::string& server_uri) {
  ServerConnection connection(server_uri);
  CitationTableListing listing;
  listing.location = connection.Location();
  ServerResult tables =
      connection.Run(CitationTablesSql(), {TextArrayLiteral(CitationColumnDescriptions())}, false);
  for (int row = 0; row < tables.Rows(); ++row) listing.tables.push_back(ProgramTableName(tables.Value(row, 0)));
  ServerResult size = connection.Run(DatabaseSizeSql());
  listing.bytes_used = ReadWholeNumber(size.Value(0, 0));
  return listing;
}

}  // namespace velmarik
