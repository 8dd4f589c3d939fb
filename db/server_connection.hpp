// ServerConnection: one connection to a PostgreSQL server through libpq, owned for
// one operation, and the one place where the server's failures become the program's
// numbered errors (a table like the errno table: by SQLSTATE, else by what libpq
// says of the connection). The server's message, with no password in it, goes with
// the error (ProgramStop::note), for standard error after the report.
//
// Only the server store's files use libpq; they hold its results in ServerResult.
#pragma once

#include <cstdint>
#include <source_location>
#include <string>
#include <string_view>
#include <vector>

struct pg_conn;
struct pg_result;

namespace velmarik {

// A result of the server, cleared when it goes.
class ServerResult {
 public:
  explicit ServerResult(pg_result* result = nullptr) : result_(result) {}
  ~ServerResult();
  ServerResult(ServerResult&& other) noexcept : result_(other.result_) { other.result_ = nullptr; }
  ServerResult& operator=(ServerResult&& other) noexcept;
  ServerResult(const ServerResult&) = delete;
  ServerResult& operator=(const ServerResult&) = delete;

  int Rows() const;
  bool IsNull(int row, int column) const;
  // The value's bytes (text, or binary for a result asked for in binary).
  std::string_view Value(int row, int column) const;
  pg_result* Get() const { return result_; }

 private:
  pg_result* result_;
};

// The parameters of a statement: texts, or nothing for SQL NULL.
using ServerParameters = std::vector<std::string>;

// One statement with its parameters, of several sent at once.
struct ServerStatement {
  std::string sql;
  ServerParameters parameters;
};

class ServerConnection {
 public:
  // Connects to the server that `uri` names, with a time limit of 10 s unless the
  // settings give one, and sets the session up (UTF-8, durable commits, a lock wait
  // of at most 5 s). A failure stops the program (71, 70, 76, ...).
  explicit ServerConnection(const std::string& uri);
  ~ServerConnection();
  ServerConnection(const ServerConnection&) = delete;
  ServerConnection& operator=(const ServerConnection&) = delete;

  // Runs SQL without parameters (it may hold several statements); a failure stops
  // the program.
  ServerResult Run(const std::string& sql);
  // Runs one statement with its parameters as texts; the result in text or binary.
  ServerResult Run(const std::string& sql, const ServerParameters& parameters, bool binary_result = false);
  // Runs the statements in one round trip (libpq's pipeline mode) and waits until
  // the last has ended; the result of the statement at `kept` is returned. The first
  // failure stops the program; the statements after it are not carried out.
  ServerResult RunInOneTrip(const std::vector<ServerStatement>& statements, std::size_t kept);
  // A name as an SQL identifier, quoted (PQescapeIdentifier): the only way a table's
  // name reaches SQL text.
  std::string QuotedIdentifier(std::string_view name);

  // COPY ... TO STDOUT started by `sql`: the rows one by one, false after the last.
  void StartCopyOut(const std::string& sql);
  bool NextCopyRow(std::string_view& row);
  // COPY ... FROM STDIN started by `sql`: bytes sent as they come, then the end.
  void StartCopyIn(const std::string& sql);
  void SendCopyData(std::string_view bytes);
  void EndCopyIn();

  // "host:port/dbname" as libpq reports them (a Unix socket as its folder), with no
  // user or password.
  std::string Location() const;

  // Stops the program with the error of a failed result (or of the connection);
  // `where` names the failing call, as every error's location does.
  [[noreturn]] void Fail(pg_result* result, std::source_location where = std::source_location::current());

 private:
  pg_conn* conn_ = nullptr;
  // The password of the settings, kept out of every message.
  std::string password_;
  // The server's last warning, such as why it ends the connection; told with the
  // error of a lost connection. Notices are dropped: they would land on the screen.
  std::string last_warning_;
  // A COPY TO STDOUT row, freed at the next one.
  char* copy_row_ = nullptr;
};

// The number of the program's error for an SQLSTATE (five characters); a state of
// class 08, or none at all, is a lost connection (57).
int ServerErrorNumber(std::string_view sqlstate);
// The number of the program's error for a connection that could not be made, from
// libpq's message: authentication (70), no such database (76), else no server (71).
int ConnectErrorNumber(std::string_view message);
// A message of the server or libpq as one line of standard error: line ends and
// tabs as blanks, other control characters as "?", `password` (when not empty)
// replaced by "****", and "server: " in front.
std::string ServerNote(std::string_view message, std::string_view password);

}  // namespace velmarik
