// PostgresServer: a PostgreSQL server of the tests' own, in a scratch folder that
// holds its cluster ("data"), its log and its Unix socket, and nothing else. It
// listens on that socket only (no TCP), runs as the unprivileged user "postgres"
// when the tests run as root, and is stopped by its pid. A server can make a
// streaming standby of itself (pg_basebackup -R) and the standby can be promoted.
//
// One server serves a whole ctest run: the fixture program (postgres_fixture.cpp)
// starts it before the tests that need it and stops it after them, and records its
// folder in a known file of the build tree, where SharedServer() finds it. Each test
// makes a database of its own there (TestDatabase).
//
// Failures throw std::runtime_error with the command and the end of its log.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

struct pg_conn;

namespace velmarik::testing {

// The role every test connects as: the cluster's superuser.
inline constexpr const char* kServerSuperuser = "postgres";
// Members of this role must log in with their password; every other role is trusted
// on the socket.
inline constexpr const char* kPasswordGroup = "velmarik_password_login";

enum class ServerStop {
  Fast,       // SIGINT: running transactions are cut off, then a clean end
  Immediate,  // SIGQUIT: no checkpoint, as a crashed machine
};

class PostgresServer {
 public:
  // A new cluster (initdb) in a fresh folder under $TMPDIR, else /tmp.
  static PostgresServer Create();
  // The running server whose folder is `folder`, not owned: it is not stopped when
  // the object goes.
  static PostgresServer Attach(const std::filesystem::path& folder);

  PostgresServer(PostgresServer&&) noexcept;
  PostgresServer& operator=(PostgresServer&&) = delete;
  PostgresServer(const PostgresServer&) = delete;
  PostgresServer& operator=(const PostgresServer&) = delete;
  // An owned server is stopped (fast) and its folder removed.
  ~PostgresServer();

  // Appends a line to postgresql.conf (a later line wins); it applies from the next
  // Start, or after Reload.
  void AddSetting(const std::string& line) const;
  // Starts the server and waits until it takes connections.
  void Start();
  // Signals the server by its pid and waits until the process has ended.
  void Stop(ServerStop how = ServerStop::Fast);
  // Makes the server read its settings again.
  void Reload() const;
  // A streaming standby of this running server, in a folder of its own, started.
  PostgresServer CreateStandby() const;
  // Makes a standby the primary and waits until it takes writes.
  void Promote() const;
  // Owned servers are stopped and removed by the destructor; a released one is left
  // running (the fixture program starts the shared server and ends).
  void Release() { owned_ = false; }

  const std::filesystem::path& Folder() const { return folder_; }
  // The folder of the socket, which libpq takes as its "host".
  std::string SocketFolder() const { return folder_.string(); }
  pid_t Pid() const { return pid_; }
  bool Running() const;

  // A connection URI to `database` as `user`, with an optional "#TABLE".
  std::string Uri(const std::string& database, const std::string& user = kServerSuperuser) const;
  // Runs SQL statements as the superuser in `database`; the rows of the last one,
  // each row's values joined by "|", one row a line. A failure throws.
  std::string Query(const std::string& database, const std::string& sql) const;

 private:
  PostgresServer(std::filesystem::path folder, bool owned);
  std::filesystem::path DataFolder() const { return folder_ / "data"; }
  // Runs a server program (from the server's binary folder) as the server's user,
  // its output appended to tools.log; throws when it fails.
  void RunTool(const std::string& tool, std::vector<std::string> arguments) const;
  void ReadPid();
  void WaitForConnections() const;

  std::filesystem::path folder_;
  pid_t pid_ = -1;
  bool owned_ = true;
};

// Runs SQL statements through a connection URI (a list of hosts, target_session_attrs,
// ...); the rows of the last one as PostgresServer::Query gives them. A failure throws.
std::string QueryThrough(const std::string& uri, const std::string& sql);

// The shared server of this ctest run (started by the fixture); throws when there is none.
const PostgresServer& SharedServer();

// A database of its own for one test on the shared server (or another), dropped with
// everything in it at the end.
class TestDatabase {
 public:
  TestDatabase() : TestDatabase(SharedServer()) {}
  explicit TestDatabase(const PostgresServer& server);
  ~TestDatabase();
  TestDatabase(const TestDatabase&) = delete;
  TestDatabase& operator=(const TestDatabase&) = delete;

  const std::string& Name() const { return name_; }
  const PostgresServer& Server() const { return server_; }
  // postgresql:///NAME?host=FOLDER&user=USER, then "#TABLE" when `table` is not empty.
  std::string Uri(const std::string& table = "", const std::string& user = kServerSuperuser) const;
  // Runs SQL as the superuser in this database (see PostgresServer::Query).
  std::string Query(const std::string& sql) const { return server_.Query(name_, sql); }

 private:
  const PostgresServer& server_;
  std::string name_;
};

}  // namespace velmarik::testing
