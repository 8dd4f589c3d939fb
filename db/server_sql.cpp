/*
 * Builds the text of the statements that the server store runs; nothing is executed or remembered
 * here. Column lists come from kCitationFields, so their order agrees with the parameters and COPY
 * rows built from the same table. A table is recognised by comparing the catalog's description of
 * its columns with the one derived from those fields. Appends rely on a table lock taken before
 * the next record number is read and held until COMMIT.
 */
#include "db/server_sql.hpp"

#include <algorithm>

#include "db/citation_fields.hpp"

namespace velmarik {

namespace {

// The first key of the creation lock: the program's own, so that its locks never
// meet those of another application on the same server ("VELM").
constexpr const char* kCreationLockKey = "1447382093";

// "lic, lis, ..., citation_number".
std::string FieldColumns() {
  std::string columns;
  for (const CitationField& field : kCitationFields) {
    if (!columns.empty()) columns += ", ";
    columns += field.column;
  }
  return columns;
}

}  // namespace

std::string SessionSetupSql() {
  // The `false` makes each setting last for the session, not just the transaction. Only "off" is
  // raised to "on"; any other synchronous_commit level stays as it is.
  return "SELECT set_config('lock_timeout', '5s', false), "
         "CASE WHEN current_setting('synchronous_commit') = 'off' "
         "THEN set_config('synchronous_commit', 'on', false) END";
}

std::vector<std::string> CitationColumnDescriptions() {
  std::vector<std::string> columns = {"record_number bigint NOT NULL"};
  for (const CitationField& field : kCitationFields) {
    columns.push_back(std::string(field.column) +
                      (field.number ? " real" : " character varying(" + std::to_string(field.size) + ")") +
                      " NOT NULL");
  }
  // CitationTablesSql compares arrays element by element, so this order must equal its ORDER BY on
  // the names. Sorting whole descriptions does that, as the blank after a name sorts before
  // letters, digits and "_".
  std::sort(columns.begin(), columns.end());
  return columns;
}

std::string TableColumnsSql() {
  // to_regclass gives NULL for an unknown name, hence no rows instead of an error. The LEFT JOIN
  // keeps one row, with a NULL description, for a relation without columns.
  return "SELECT c.relkind, a.attname::text || ' ' || format_type(a.atttypid, a.atttypmod) || "
         "CASE WHEN a.attnotnull THEN ' NOT NULL' ELSE '' END "
         "FROM pg_class c LEFT JOIN pg_attribute a "
         "ON a.attrelid = c.oid AND a.attnum > 0 AND NOT a.attisdropped "
         "WHERE c.oid = to_regclass($1)";
}

std::string CreationLockSql() {
  // The second key is a hash of the name: two names that share one merely wait for each other.
  return std::string("SELECT pg_advisory_xact_lock(") + kCreationLockKey + ", hashtext($1))";
}

std::string CreateTableSql(const std::string& table) {
  // PRIMARY KEY implies NOT NULL, and the catalog reports varchar(7) as "character varying(7)", so
  // a new table passes the check against CitationColumnDescriptions.
  std::string sql = "CREATE TABLE IF NOT EXISTS " + table + " (record_number bigint PRIMARY KEY";
  for (const CitationField& field : kCitationFields) {
    sql += ", ";
    sql += field.column;
    sql += field.number ? " real" : " varchar(" + std::to_string(field.size) + ")";
    sql += " NOT NULL";
  }
  return sql + ")";
}

std::string SameNameButCaseSql() {
  // An explicit alphabet folds the same 26 letters under any locale of the server, which lower()
  // would not promise.
  constexpr const char* kFold = "'ABCDEFGHIJKLMNOPQRSTUVWXYZ', 'abcdefghijklmnopqrstuvwxyz'";
  return std::string("SELECT c.relname FROM pg_class c WHERE c.relkind IN ('r', 'p') AND pg_table_is_visible(c.oid) ") +
         "AND translate(c.relname, " + kFold + ") = translate($1, " + kFold + ") " +
         "ORDER BY c.relname COLLATE \"C\" LIMIT 1";
}

std::string LastRecordNumberSql(const std::string& table) {
  return "SELECT coalesce(max(record_number), 0) FROM " + table;
}

std::string ReadRecordSql(const std::string& table) {
  return "SELECT " + FieldColumns() + " FROM " + table + " WHERE record_number = $1";
}

std::string CopyRecordsOutSql(const std::string& table, std::int64_t count) {
  // COPY accepts no parameters, so the count is written into the text; as an integer it needs no
  // quoting.
  return "COPY (SELECT " + FieldColumns() + " FROM " + table + " WHERE record_number <= " +
         std::to_string(count) + " ORDER BY record_number) TO STDOUT (FORMAT binary)";
}

std::string BeginAppendSql(const std::string& table) { return BeginSql() + "; " + LockForAppendSql(table); }

std::string LockForAppendSql(const std::string& table) { return "LOCK TABLE " + table + " IN EXCLUSIVE MODE"; }

std::string AppendRecordSql(const std::string& table) {
  // The number is one more than the highest: 42 after 41, 1 in an empty table. Only the lock from
  // LockForAppendSql keeps two writers from computing the same number, which the primary key would
  // then refuse.
  std::string sql = "INSERT INTO " + table + " (record_number, " + FieldColumns() +
                    ") VALUES ((SELECT coalesce(max(record_number), 0) + 1 FROM " + table + ")";
  for (std::size_t i = 1; i <= kCitationFields.size(); ++i) sql += ", $" + std::to_string(i);
  return sql + ") RETURNING record_number";
}

std::string CopyRecordsInSql(const std::string& table) {
  // The record number comes first, as AppendCopyRow writes it. Binary COPY converts no types, so
  // its eight and four byte values need bigint and real columns.
  return "COPY " + table + " (record_number, " + FieldColumns() + ") FROM STDIN (FORMAT binary)";
}

std::string BeginSql() { return "BEGIN"; }

std::string CommitSql() { return "COMMIT"; }

std::string CitationTablesSql() {
  return "SELECT c.relname FROM pg_class c "
         "WHERE c.relkind IN ('r', 'p') AND pg_table_is_visible(c.oid) "
         "AND (SELECT array_agg(a.attname::text || ' ' || format_type(a.atttypid, a.atttypmod) || "
         "CASE WHEN a.attnotnull THEN ' NOT NULL' ELSE '' END ORDER BY a.attname COLLATE \"C\") "
         "FROM pg_attribute a WHERE a.attrelid = c.oid AND a.attnum > 0 AND NOT a.attisdropped) "
         "= $1::text[] "
         "ORDER BY c.relname COLLATE \"C\"";
}

std::string DatabaseSizeSql() { return "SELECT pg_database_size(current_database())"; }

std::string TextArrayLiteral(const std::vector<std::string>& texts) {
  std::string literal = "{";
  for (const std::string& text : texts) {
    if (literal.size() > 1) literal += ',';
    literal += '"';
    for (char c : text) {
      // Inside the quotes only these two characters need a backslash: a"b becomes {"a\"b"}, while
      // commas and blanks stay plain. No texts at all give {}.
      if (c == '"' || c == '\\') literal += '\\';
      literal += c;
    }
    literal += '"';
  }
  return literal + "}";
}

}  // namespace velmarik
