#include "db/server_connection.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>

#include "console/host/signals.hpp"
#include "console/host/wait.hpp"
#include "console/one_line_text.hpp"
#include "console/program_stop.hpp"
#include "db/server_library.hpp"
#include "db/server_sql.hpp"

namespace velmarik {

namespace {

// How long a connection may take when the settings give no time limit, in seconds.
constexpr const char* kConnectSeconds = "10";

// The program's error of each SQLSTATE class or state that has one of its own; the
// first entry that matches wins, so a state stands before its class.
struct StateError {
  std::string_view state;  // five characters for a state, two for a class
  int number;
};
constexpr StateError kStateErrors[] = {
    {"53100", 61},  // disk_full: the server's disk is full
    {"57P01", 57},  // admin_shutdown: the server was stopped during the operation
    {"57P02", 57},  // crash_shutdown
    {"57P03", 71},  // cannot_connect_now: the server is starting or stopping
    {"55P03", 70},  // lock_not_available: another program held the table too long
    {"25006", 70},  // read_only_sql_transaction: a standby, or a read-only session
    {"42501", 70},  // insufficient_privilege
    {"3D000", 76},  // invalid_catalog_name: no such database
    {"08", 57},     // connection exception
    {"28", 70},     // invalid authorization
    {"40", 70},     // transaction rollback (serialization, deadlock)
    {"53", 71},     // insufficient resources (connections, memory)
    {"58", 57},     // system error (I/O) of the server
    {"XX", 57},     // internal error of the server
};

// What libpq says of a connection it could not make, and the error it is.
struct ConnectError {
  std::string_view words;
  int number;
};
constexpr ConnectError kConnectErrors[] = {
    {"password authentication failed", 70},
    {"no password supplied", 70},
    {"authentication failed", 70},
    {"no pg_hba.conf entry", 70},
    {"permission denied", 70},
    {"role \"", 70},  // role "x" does not exist
    {"database \"", 76},  // database "x" does not exist
};

// Waits until the connection's socket is ready, or a stop signal ends the program.
void AwaitSocket(PGconn* conn, Readiness readiness) {
  while (true) {
    CheckStopRequest();
    if (WaitForDescriptor(Libpq().PQsocket(conn), readiness, -1) != WaitResult::Woken) return;
  }
}

// A connection being made on a thread of its own, so that the program waits for it in
// its one wait and an ending signal ends that wait at once; libpq's own connect walks
// the host list with its time limit for each host, which its asynchronous connect
// does not. A program that stops meanwhile leaves the attempt to the thread, which
// closes the connection when it is made.
struct PendingConnect {
  std::vector<std::string> keywords;
  std::vector<std::string> values;
  int done[2] = {-1, -1};  // a pipe: the thread writes a byte when it has finished
  std::mutex mutex;
  PGconn* conn = nullptr;
  bool abandoned = false;

  ~PendingConnect() {
    for (int fd : done) {
      if (fd >= 0) close(fd);
    }
  }
};

void Connect(const std::shared_ptr<PendingConnect>& pending) {
  std::vector<const char*> keywords;
  std::vector<const char*> values;
  for (std::size_t i = 0; i < pending->keywords.size(); ++i) {
    keywords.push_back(pending->keywords[i].c_str());
    values.push_back(pending->values[i].c_str());
  }
  keywords.push_back(nullptr);
  values.push_back(nullptr);
  PGconn* conn = Libpq().PQconnectdbParams(keywords.data(), values.data(), 1);
  // The server's notices (a trigger's RAISE NOTICE, "already exists, skipping") would
  // go to standard error, which is the clerk's terminal, in the middle of the screen.
  if (conn != nullptr) Libpq().PQsetNoticeProcessor(conn, [](void*, const char*) {}, nullptr);
  std::lock_guard<std::mutex> lock(pending->mutex);
  if (pending->abandoned) {
    Libpq().PQfinish(conn);
    return;
  }
  pending->conn = conn;
  const char byte = 1;
  if (write(pending->done[1], &byte, 1) < 0) {
    // The waiter sees the connection at its next look all the same.
  }
}

PGconn* ConnectInTheOneWait(const std::vector<const char*>& keywords, const std::vector<const char*>& values) {
  auto pending = std::make_shared<PendingConnect>();
  for (std::size_t i = 0; keywords[i] != nullptr; ++i) {
    pending->keywords.emplace_back(keywords[i]);
    pending->values.emplace_back(values[i]);
  }
  if (pipe2(pending->done, O_CLOEXEC) != 0) return nullptr;
  // The thread takes no signal: every one goes to the program's own thread, whose
  // wait it wakes.
  std::thread thread = StartThreadTakingNoSignal([pending] { Connect(pending); });
  if (!thread.joinable()) return nullptr;
  thread.detach();
  while (true) {
    {
      std::lock_guard<std::mutex> lock(pending->mutex);
      if (pending->conn != nullptr) return pending->conn;
    }
    if (WaitForDescriptor(pending->done[0], Readiness::Readable, -1) == WaitResult::Woken && StopRequested()) {
      std::lock_guard<std::mutex> lock(pending->mutex);
      if (pending->conn == nullptr) {
        pending->abandoned = true;
        CheckStopRequest();
      }
    }
  }
}

}  // namespace

// A result that holds nothing needs no libpq, which a program may not have loaded.
ServerResult::~ServerResult() {
  if (result_ != nullptr) Libpq().PQclear(result_);
}

ServerResult& ServerResult::operator=(ServerResult&& other) noexcept {
  if (this != &other) {
    Libpq().PQclear(result_);
    result_ = other.result_;
    other.result_ = nullptr;
  }
  return *this;
}

int ServerResult::Rows() const { return Libpq().PQntuples(result_); }

bool ServerResult::IsNull(int row, int column) const { return Libpq().PQgetisnull(result_, row, column) != 0; }

std::string_view ServerResult::Value(int row, int column) const {
  return std::string_view(Libpq().PQgetvalue(result_, row, column),
                          static_cast<std::size_t>(Libpq().PQgetlength(result_, row, column)));
}

int ServerErrorNumber(std::string_view sqlstate) {
  if (sqlstate.size() != 5) return 57;
  for (const StateError& entry : kStateErrors) {
    if (sqlstate.substr(0, entry.state.size()) == entry.state) return entry.number;
  }
  return 75;
}

int ConnectErrorNumber(std::string_view message) {
  for (const ConnectError& entry : kConnectErrors) {
    if (message.find(entry.words) != std::string_view::npos) return entry.number;
  }
  return 71;
}

std::string ServerNote(std::string_view message, std::string_view password) {
  std::string text(message);
  if (!password.empty()) {
    for (std::size_t at = text.find(password); at != std::string::npos; at = text.find(password, at + 4)) {
      text.replace(at, password.size(), "****");
    }
  }
  std::string line = "server: ";
  bool blank = false;
  for (char c : text) {
    if (c == '\n' || c == '\r' || c == '\t' || c == ' ') {
      blank = true;
      continue;
    }
    if (blank && line.size() > 8) line += ' ';
    blank = false;
    line += c;
  }
  return ShownOnOneLine(line);
}

namespace {

// Keeps the server's warning that it ends the connection (an immediate shutdown, the
// crash of another server process: operator intervention, class 57) and drops every
// other notice (a trigger's RAISE NOTICE, "already exists, skipping").
void KeepWarning(void* warning, const pg_result* notice) {
  const char* state = Libpq().PQresultErrorField(notice, PG_DIAG_SQLSTATE);
  if (state == nullptr || std::string_view(state).substr(0, 2) != "57") return;
  *static_cast<std::string*>(warning) = Libpq().PQresultErrorMessage(notice);
}

}  // namespace

ServerConnection::ServerConnection(const std::string& uri) {
  // libpq is loaded here at the latest, on the program's own thread: 71 without it.
  Libpq();
  // The settings' own time limit wins: the URI's, else PGCONNECT_TIMEOUT.
  bool timed = std::getenv("PGCONNECT_TIMEOUT") != nullptr;
  char* parse_error = nullptr;
  if (PQconninfoOption* options = Libpq().PQconninfoParse(uri.c_str(), &parse_error)) {
    for (PQconninfoOption* option = options; option->keyword != nullptr; ++option) {
      if (option->val == nullptr) continue;
      if (std::strcmp(option->keyword, "connect_timeout") == 0) timed = true;
      if (std::strcmp(option->keyword, "password") == 0) password_ = option->val;
    }
    Libpq().PQconninfoFree(options);
  }
  Libpq().PQfreemem(parse_error);

  // The URI is expanded where "dbname" stands: what precedes it is a default that
  // the URI may change, what follows it holds whatever the URI says.
  std::vector<const char*> keywords;
  std::vector<const char*> values;
  if (!timed) {
    keywords.push_back("connect_timeout");
    values.push_back(kConnectSeconds);
  }
  keywords.insert(keywords.end(), {"fallback_application_name", "dbname", "client_encoding", nullptr});
  values.insert(values.end(), {"velmarik", uri.c_str(), "UTF8", nullptr});
  conn_ = ConnectInTheOneWait(keywords, values);
  if (conn_ == nullptr) RunTimeError(7);
  if (const char* used = Libpq().PQpass(conn_); used != nullptr && *used != '\0') password_ = used;
  Libpq().PQsetNoticeReceiver(conn_, KeepWarning, &last_warning_);
  if (Libpq().PQstatus(conn_) != CONNECTION_OK) {
    const std::string message = Libpq().PQerrorMessage(conn_);
    const int number = Libpq().PQconnectionNeedsPassword(conn_) ? 70 : ConnectErrorNumber(message);
    std::string note = ServerNote(message, password_);
    Libpq().PQfinish(conn_);
    conn_ = nullptr;
    RunTimeError(number, std::move(note));
  }
  // A lock that another program holds longer than 5 s gives 70, as on a file; and a
  // commit is on the server's disk when it returns, whatever the server's default.
  Run(SessionSetupSql());
}

ServerConnection::~ServerConnection() {
  Libpq().PQfreemem(copy_row_);
  // Finishing a connection in the middle of a transaction rolls it back.
  Libpq().PQfinish(conn_);
}

void ServerConnection::Fail(pg_result* result, std::source_location where) {
  std::string message;
  int number = 57;
  if (result != nullptr && Libpq().PQresultStatus(result) == PGRES_FATAL_ERROR &&
      Libpq().PQstatus(conn_) == CONNECTION_OK) {
    const char* state = Libpq().PQresultErrorField(result, PG_DIAG_SQLSTATE);
    number = ServerErrorNumber(state != nullptr ? state : "");
    message = Libpq().PQresultErrorMessage(result);
  } else {
    // The connection itself went away (the server stopped, the network failed).
    const char* state = result != nullptr ? Libpq().PQresultErrorField(result, PG_DIAG_SQLSTATE) : nullptr;
    if (state != nullptr) number = ServerErrorNumber(state);
    if (number != 61 && number != 71) number = 57;
    message = Libpq().PQerrorMessage(conn_);
    // An immediate shutdown says so only in a warning before it closes the connection.
    if (!last_warning_.empty()) message = last_warning_ + "\n" + message;
  }
  Libpq().PQclear(result);
  RunTimeError(number, ServerNote(message, password_), where);
}

namespace {

// Waits for the results of a sent query, a stop signal ending the wait; the last
// result is kept (a COPY's start, or the statement's end).
pg_result* AwaitResult(PGconn* conn) {
  while (Libpq().PQflush(conn) == 1) AwaitSocket(conn, Readiness::Writable);
  pg_result* last = nullptr;
  while (true) {
    while (Libpq().PQisBusy(conn) != 0) {
      AwaitSocket(conn, Readiness::Readable);
      if (Libpq().PQconsumeInput(conn) == 0) break;
    }
    pg_result* next = Libpq().PQgetResult(conn);
    if (next == nullptr) break;
    const ExecStatusType status = Libpq().PQresultStatus(next);
    // A failure is kept over any result after it.
    if (last != nullptr && Libpq().PQresultStatus(last) == PGRES_FATAL_ERROR) {
      Libpq().PQclear(next);
    } else {
      Libpq().PQclear(last);
      last = next;
    }
    if (status == PGRES_COPY_OUT || status == PGRES_COPY_IN) break;
    if (Libpq().PQstatus(conn) != CONNECTION_OK) break;
  }
  return last;
}

// The next result of a pipeline, a stop signal ending the wait; none at the end of
// each statement's results.
pg_result* AwaitNextResult(PGconn* conn) {
  while (Libpq().PQisBusy(conn) != 0) {
    AwaitSocket(conn, Readiness::Readable);
    if (Libpq().PQconsumeInput(conn) == 0) break;
  }
  return Libpq().PQgetResult(conn);
}

bool Succeeded(pg_result* result, ExecStatusType wanted) {
  if (result == nullptr) return false;
  const ExecStatusType status = Libpq().PQresultStatus(result);
  return status == wanted || (wanted == PGRES_COMMAND_OK && status == PGRES_TUPLES_OK);
}

}  // namespace

ServerResult ServerConnection::Run(const std::string& sql) {
  if (Libpq().PQsendQuery(conn_, sql.c_str()) == 0) Fail(nullptr);
  pg_result* result = AwaitResult(conn_);
  if (!Succeeded(result, PGRES_COMMAND_OK)) Fail(result);
  return ServerResult(result);
}

ServerResult ServerConnection::Run(const std::string& sql, const ServerParameters& parameters, bool binary_result) {
  std::vector<const char*> values;
  values.reserve(parameters.size());
  for (const std::string& parameter : parameters) values.push_back(parameter.c_str());
  if (Libpq().PQsendQueryParams(conn_, sql.c_str(), static_cast<int>(values.size()), nullptr, values.data(),
                                nullptr, nullptr, binary_result ? 1 : 0) == 0) {
    Fail(nullptr);
  }
  pg_result* result = AwaitResult(conn_);
  if (!Succeeded(result, PGRES_COMMAND_OK)) Fail(result);
  return ServerResult(result);
}

ServerResult ServerConnection::RunInOneTrip(const std::vector<ServerStatement>& statements, std::size_t kept) {
  if (Libpq().PQenterPipelineMode(conn_) == 0) Fail(nullptr);
  for (const ServerStatement& statement : statements) {
    std::vector<const char*> values;
    for (const std::string& parameter : statement.parameters) values.push_back(parameter.c_str());
    if (Libpq().PQsendQueryParams(conn_, statement.sql.c_str(), static_cast<int>(values.size()), nullptr, values.data(),
                          nullptr, nullptr, 0) == 0) {
      Fail(nullptr);
    }
  }
  if (Libpq().PQpipelineSync(conn_) == 0) Fail(nullptr);
  while (Libpq().PQflush(conn_) == 1) AwaitSocket(conn_, Readiness::Writable);
  ServerResult kept_result;
  for (std::size_t i = 0; i < statements.size(); ++i) {
    pg_result* result = AwaitNextResult(conn_);
    if (!Succeeded(result, PGRES_COMMAND_OK)) Fail(result);
    if (i == kept) {
      kept_result = ServerResult(result);
    } else {
      Libpq().PQclear(result);
    }
    // Each statement's results end with none.
    if (pg_result* more = AwaitNextResult(conn_); more != nullptr) Fail(more);
  }
  pg_result* sync = AwaitNextResult(conn_);
  if (sync == nullptr || Libpq().PQresultStatus(sync) != PGRES_PIPELINE_SYNC) Fail(sync);
  Libpq().PQclear(sync);
  if (Libpq().PQexitPipelineMode(conn_) == 0) Fail(nullptr);
  return kept_result;
}

std::string ServerConnection::QuotedIdentifier(std::string_view name) {
  char* quoted = Libpq().PQescapeIdentifier(conn_, name.data(), name.size());
  if (quoted == nullptr) Fail(nullptr);
  std::string text(quoted);
  Libpq().PQfreemem(quoted);
  return text;
}

void ServerConnection::StartCopyOut(const std::string& sql) {
  if (Libpq().PQsendQuery(conn_, sql.c_str()) == 0) Fail(nullptr);
  pg_result* result = AwaitResult(conn_);
  if (!Succeeded(result, PGRES_COPY_OUT)) Fail(result);
  Libpq().PQclear(result);
}

bool ServerConnection::NextCopyRow(std::string_view& row) {
  Libpq().PQfreemem(copy_row_);
  copy_row_ = nullptr;
  while (true) {
    int length = Libpq().PQgetCopyData(conn_, &copy_row_, 1);
    if (length > 0) {
      row = std::string_view(copy_row_, static_cast<std::size_t>(length));
      return true;
    }
    if (length == 0) {
      AwaitSocket(conn_, Readiness::Readable);
      if (Libpq().PQconsumeInput(conn_) == 0) Fail(nullptr);
      continue;
    }
    if (length == -2) Fail(nullptr);
    // The end of the rows: the COPY's own result tells whether it succeeded.
    pg_result* result = AwaitResult(conn_);
    if (!Succeeded(result, PGRES_COMMAND_OK)) Fail(result);
    Libpq().PQclear(result);
    return false;
  }
}

void ServerConnection::StartCopyIn(const std::string& sql) {
  if (Libpq().PQsendQuery(conn_, sql.c_str()) == 0) Fail(nullptr);
  pg_result* result = AwaitResult(conn_);
  if (!Succeeded(result, PGRES_COPY_IN)) Fail(result);
  Libpq().PQclear(result);
}

void ServerConnection::SendCopyData(std::string_view bytes) {
  if (Libpq().PQputCopyData(conn_, bytes.data(), static_cast<int>(bytes.size())) != 1) Fail(nullptr);
}

void ServerConnection::EndCopyIn() {
  if (Libpq().PQputCopyEnd(conn_, nullptr) != 1) Fail(nullptr);
  pg_result* result = AwaitResult(conn_);
  if (!Succeeded(result, PGRES_COMMAND_OK)) Fail(result);
  Libpq().PQclear(result);
}

std::string ServerConnection::Location() const {
  const char* host = Libpq().PQhost(conn_);
  const char* port = Libpq().PQport(conn_);
  const char* db = Libpq().PQdb(conn_);
  return std::string(host != nullptr ? host : "") + ":" + (port != nullptr ? port : "") + "/" +
         (db != nullptr ? db : "");
}

}  // namespace velmarik
