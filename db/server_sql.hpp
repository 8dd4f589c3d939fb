// The SQL of the server store, all of it in one place. A table's name reaches these
// texts only as a quoted identifier (ServerConnection::QuotedIdentifier), never as
// typed; everything else a statement needs is a parameter ($1, ...).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace velmarik {

// The session: lock waits of at most 5 s, and durable commits even where the
// server's default is not.
std::string SessionSetupSql();

// Each column of a citation table as the catalog describes it ("lic character
// varying(7) NOT NULL"), in byte order of the column names.
std::vector<std::string> CitationColumnDescriptions();
// The kind ($1 a quoted name) and the descriptions of the columns of a table: one row
// per column, (relkind, description); no row when there is no such table.
std::string TableColumnsSql();
// Takes the lock under which a missing table is created ($1 a quoted name), for the
// rest of the transaction, so that programs started at once create it only once.
std::string CreationLockSql();
std::string CreateTableSql(const std::string& table);
// The table whose name differs from $1 (a name as typed, not quoted) only in the case
// of the letters a to z, the first in byte order when there are several: the case
// rule of file names.
std::string SameNameButCaseSql();

// The highest record number, 0 for an empty table.
std::string LastRecordNumberSql(const std::string& table);
// The fields of record $1, in record order.
std::string ReadRecordSql(const std::string& table);
// Records 1 to `count`, in record order, as binary COPY rows of the fields.
std::string CopyRecordsOutSql(const std::string& table, std::int64_t count);

// Starts a transaction that holds the table's write lock: readers go on, and every
// other writer waits (at most the lock wait) until the transaction ends.
std::string BeginAppendSql(const std::string& table);
// The table's write lock alone, for a transaction begun by BeginSql.
std::string LockForAppendSql(const std::string& table);
// Adds the citation $1..$15 (texts, then the two amounts) as the next record number,
// which it returns.
std::string AppendRecordSql(const std::string& table);
// Rows of (record_number, fields) as binary COPY.
std::string CopyRecordsInSql(const std::string& table);
std::string BeginSql();
std::string CommitSql();

// The citation tables of the database, in byte order of their names ($1 the column
// descriptions as an SQL array).
std::string CitationTablesSql();
// The size of the database in bytes.
std::string DatabaseSizeSql();

// An SQL array literal of texts, for a parameter.
std::string TextArrayLiteral(const std::vector<std::string>& texts);

}  // namespace velmarik
