/*
 * Runs real PostgreSQL servers for tests by calling the server's own tools and talking to it
 * through libpq. Create builds a cluster, writes its settings and access rules, and then starts
 * it; Attach adopts a running server by reading its pid file. The pid steers Running, Stop and
 * Reload, while the ownership flag decides whether the destructor stops the server and deletes its
 * folder. SQL goes from Query through Uri to QueryThrough, which opens a new connection per call.
 * TestDatabase builds on this to give a test a database that lasts as long as the object.
 */
#include "postgres_server.hpp"

#include "tests/process_state.hpp"

#include <fcntl.h>
#include <libpq-fe.h>
#include <pwd.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>
#include <thread>

#ifndef VELMARIK_POSTGRES_BINDIR
#error "VELMARIK_POSTGRES_BINDIR names the folder of initdb, pg_ctl and pg_basebackup"
#endif
#ifndef VELMARIK_POSTGRES_FIXTURE
#error "VELMARIK_POSTGRES_FIXTURE names the file that holds the shared server's folder"
#endif

namespace velmarik::testing {

namespace {

// The user the server runs as when the tests run as root: the server refuses to run
// as root, and a server of root's would not be the deployment's.
constexpr const char* kServerUser = "postgres";

// Who may connect over the socket: members of the password group with their
// password, everyone else trusted (the socket's folder is the server user's own),
// and replication for the standby.
constexpr const char* kAccessRules =
    "local all +velmarik_password_login scram-sha-256\n"
    "local all all trust\n"
    "local replication all trust\n";

// A file that is missing or cannot be opened reads as an empty string, which SharedServer turns
// into its own error.
std::string ReadWholeFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Keeps the last 2000 bytes, so the first line shown may be cut: a log of 2500 bytes starts at
// byte 500.
std::string LogTail(const std::filesystem::path& log) {
  std::string text = ReadWholeFile(log);
  constexpr std::size_t kTail = 2000;
  return text.size() > kTail ? text.substr(text.size() - kTail) : text;
}

// A folder of the server's user, mode 0700, under $TMPDIR (else /tmp): a short path,
// since a socket's path must fit in 107 bytes, and one the server's user can reach.
std::filesystem::path NewServerFolder() {
  const char* tmp = getenv("TMPDIR");
  std::string pattern = std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/velmarik-pg-XXXXXX";
  // mkdtemp replaces the X's in place, so from here on pattern holds the folder's real name.
  if (mkdtemp(pattern.data()) == nullptr) {
    throw std::runtime_error("cannot create a server folder from " + pattern + ": " + strerror(errno));
  }
  // Run by root, the folder must be handed over, or the server's user could not enter it.
  // Otherwise the server runs as the user who just made it.
  if (geteuid() == 0) {
    const passwd* user = getpwnam(kServerUser);
    if (user == nullptr) throw std::runtime_error(std::string("no user ") + kServerUser);
    if (chown(pattern.c_str(), user->pw_uid, user->pw_gid) != 0) {
      throw std::runtime_error("cannot give " + pattern + " to " + kServerUser + ": " + strerror(errno));
    }
  }
  return pattern;
}

// A libpq connection, finished when it goes.
struct Connection {
  PGconn* conn;
  // PQconnectdb returns an object for a failed connection too, and that also has to be finished.
  ~Connection() { PQfinish(conn); }
};

// A result, cleared when it goes.
struct Result {
  PGresult* result;
  ~Result() { PQclear(result); }
};

// Escapes a URI component byte by byte. A slash, 0x2F, becomes "%2F": the high four bits pick the
// 2, the low four the F. The loop variable is unsigned because isalnum is undefined for negative
// values and the shift must give an index from 0 to 15.
std::string Percent(const std::string& text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : text) {
    if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~') {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

}  // namespace

PostgresServer::PostgresServer(std::filesystem::path folder, bool owned)
    : folder_(std::move(folder)), owned_(owned) {}

// The source gives up ownership, or its destructor would stop the server and delete the folder
// that the new object now holds.
PostgresServer::PostgresServer(PostgresServer&& other) noexcept
    : folder_(std::move(other.folder_)), pid_(other.pid_), owned_(other.owned_) {
  other.owned_ = false;
  other.pid_ = -1;
}

// The server is stopped before its folder is deleted, and no exception from Stop may leave a
// destructor.
PostgresServer::~PostgresServer() {
  if (!owned_) return;
  try {
    if (Running()) Stop(ServerStop::Fast);
  } catch (...) {
    // The folder goes all the same; a server that would not stop ends with it.
  }
  std::error_code ignored;
  std::filesystem::remove_all(folder_, ignored);
}

PostgresServer PostgresServer::Create() {
  // The object owns the folder from the start, so a later step that throws still gets it removed.
  PostgresServer server(NewServerFolder(), true);
  // UTF-8 for the citations' text, and the C collation, so that names sort by bytes.
  server.RunTool("initdb", {"-D", server.DataFolder().string(), "-U", kServerSuperuser, "-E", "UTF8",
                            "--locale=C", "--auth=trust", "--no-sync"});
  server.AddSetting("listen_addresses = ''");
  server.AddSetting("unix_socket_directories = '" + server.SocketFolder() + "'");
  // The tests run many programs at once, each with a connection per operation.
  server.AddSetting("max_connections = 300");
  // These two settings let pg_basebackup and a standby stream from this server, which
  // CreateStandby needs.
  server.AddSetting("wal_level = replica");
  server.AddSetting("max_wal_senders = 10");
  {
    // Truncating drops the rules initdb wrote. PostgreSQL applies the first line that matches, so
    // the password group has to come before the line that trusts all.
    std::ofstream rules(server.DataFolder() / "pg_hba.conf", std::ios::trunc);
    rules << kAccessRules;
    if (!rules) throw std::runtime_error("cannot write pg_hba.conf in " + server.SocketFolder());
  }
  server.Start();
  // The access rules already name this group, but the role can be created only once the server
  // runs.
  server.Query("postgres", std::string("CREATE ROLE ") + kPasswordGroup + " NOLOGIN");
  return server;
}

// ReadPid throws without a usable pid file, so an attached object starts with a pid. The process
// may still end later, which Running checks.
PostgresServer PostgresServer::Attach(const std::filesystem::path& folder) {
  PostgresServer server(folder, false);
  server.ReadPid();
  return server;
}

void PostgresServer::AddSetting(const std::string& line) const {
  std::ofstream settings(DataFolder() / "postgresql.conf", std::ios::app);
  settings << line << '\n';
  if (!settings) throw std::runtime_error("cannot add a setting in " + SocketFolder());
}

void PostgresServer::RunTool(const std::string& tool, std::vector<std::string> arguments) const {
  const std::filesystem::path log = folder_ / "tools.log";
  std::vector<std::string> command;
  if (geteuid() == 0) command = {"runuser", "-u", kServerUser, "--"};
  command.push_back(std::string(VELMARIK_POSTGRES_BINDIR) + "/" + tool);
  command.insert(command.end(), arguments.begin(), arguments.end());

  // The argument array is built before the fork so that the child need not allocate memory: in a
  // threaded test another thread might have held the allocator's lock at that moment.
  std::vector<char*> argv;
  for (std::string& word : command) argv.push_back(word.data());
  argv.push_back(nullptr);
  pid_t child = fork();
  if (child < 0) throw std::runtime_error("cannot start " + tool + ": " + strerror(errno));
  if (child == 0) {
    // The tool's output goes to the log, never to the test's own output: the server
    // it starts would otherwise hold the pipe that ctest reads until it ends.
    int null = open("/dev/null", O_RDONLY);
    int out = open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0666);
    if (null < 0 || out < 0) _exit(126);
    dup2(null, STDIN_FILENO);
    dup2(out, STDOUT_FILENO);
    dup2(out, STDERR_FILENO);
    // The server's user can enter this folder, which need not hold for the directory the tests run
    // in.
    if (chdir(folder_.c_str()) != 0) _exit(126);
    execvp(argv[0], argv.data());
    // _exit skips the exit handlers and unflushed buffers the child copied from the test. The
    // parent sees 126 or 127 as a failed tool.
    _exit(127);
  }
  int status = 0;
  // A signal may interrupt the wait, which is then repeated; otherwise the status would be read
  // before the tool has ended.
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  // A tool killed by a signal counts as failed, like one with a nonzero exit code.
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::string shown;
    for (const std::string& word : command) shown += word + " ";
    throw std::runtime_error(shown + "failed; its output ends:\n" + LogTail(log) +
                             "\nThe server's log ends:\n" + LogTail(folder_ / "server.log"));
  }
}

// The pid file exists only once the server is up, so it is read after pg_ctl returns.
void PostgresServer::Start() {
  RunTool("pg_ctl", {"start", "-w", "-t", "60", "-D", DataFolder().string(), "-l", (folder_ / "server.log").string()});
  ReadPid();
  WaitForConnections();
}

// The first line of postmaster.pid is the server's process id; the rest is not read.
void PostgresServer::ReadPid() {
  std::ifstream pid_file(DataFolder() / "postmaster.pid");
  long pid = -1;
  if (!(pid_file >> pid) || pid <= 0) {
    throw std::runtime_error("no server runs in " + SocketFolder());
  }
  pid_ = static_cast<pid_t>(pid);
}

void PostgresServer::WaitForConnections() const {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  const std::string host = SocketFolder();
  const char* keywords[] = {"host", "dbname", "user", nullptr};
  const char* values[] = {host.c_str(), "postgres", kServerSuperuser, nullptr};
  // Any answer other than PQPING_OK, such as a server still starting up, is retried every 20
  // milliseconds for up to 60 seconds.
  while (PQpingParams(keywords, values, 0) != PQPING_OK) {
    if (std::chrono::steady_clock::now() > deadline) {
      throw std::runtime_error("the server in " + host + " takes no connections; its log ends:\n" +
                               LogTail(folder_ / "server.log"));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

bool PostgresServer::Running() const { return pid_ > 0 && !ProcessEnded(pid_); }

void PostgresServer::Stop(ServerStop how) {
  // This guard also protects the kill below, since a pid of -1 would signal every process the user
  // may signal.
  if (pid_ <= 0) return;
  // ESRCH means the process is already gone, which counts as stopped.
  if (kill(pid_, how == ServerStop::Fast ? SIGINT : SIGQUIT) != 0 && errno != ESRCH) {
    throw std::runtime_error("cannot signal the server " + std::to_string(pid_) + ": " + strerror(errno));
  }
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  // pg_ctl started the server, so it is not a child of this process and waitpid cannot wait for
  // it; its state is polled instead.
  while (!ProcessEnded(pid_)) {
    if (std::chrono::steady_clock::now() > deadline) {
      // After 60 seconds the process is killed, yet the call still throws, because the requested
      // kind of stop did not happen.
      kill(pid_, SIGKILL);
      throw std::runtime_error("the server " + std::to_string(pid_) + " did not stop");
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  pid_ = -1;
}

void PostgresServer::Reload() const {
  // PostgreSQL rereads its files on SIGHUP, but settings fixed at start, such as max_connections,
  // need a Stop and Start.
  if (pid_ > 0) kill(pid_, SIGHUP);
}

PostgresServer PostgresServer::CreateStandby() const {
  PostgresServer standby(NewServerFolder(), true);
  // The tool runs on the primary, so its output lands in the primary's tools.log. The -R option
  // writes the connection settings and the marker that make the copy start as a standby.
  RunTool("pg_basebackup", {"-D", standby.DataFolder().string(), "-R", "-X", "stream", "-c", "fast", "-h",
                            SocketFolder(), "-U", kServerSuperuser, "--no-sync"});
  // The copied settings name the primary's socket folder; a later line wins.
  standby.AddSetting("unix_socket_directories = '" + standby.SocketFolder() + "'");
  standby.Start();
  return standby;
}

void PostgresServer::Promote() const {
  RunTool("pg_ctl", {"promote", "-w", "-t", "60", "-D", DataFolder().string()});
}

// The socket folder's slashes must be escaped inside the query part: /tmp/x becomes
// host=%2Ftmp%2Fx.
std::string PostgresServer::Uri(const std::string& database, const std::string& user) const {
  return "postgresql:///" + Percent(database) + "?host=" + Percent(SocketFolder()) + "&user=" + Percent(user);
}

std::string PostgresServer::Query(const std::string& database, const std::string& sql) const {
  return QueryThrough(Uri(database), sql);
}

std::string QueryThrough(const std::string& uri, const std::string& sql) {
  Connection connection{PQconnectdb(uri.c_str())};
  if (PQstatus(connection.conn) != CONNECTION_OK) {
    throw std::runtime_error("cannot connect to " + uri + ": " + PQerrorMessage(connection.conn));
  }
  // PQexec returns the result of the last statement. Several statements in one string share a
  // transaction unless they manage their own.
  Result result{PQexec(connection.conn, sql.c_str())};
  const ExecStatusType status = PQresultStatus(result.result);
  if (status != PGRES_TUPLES_OK && status != PGRES_COMMAND_OK) {
    throw std::runtime_error("\"" + sql + "\" failed: " + PQerrorMessage(connection.conn));
  }
  // A NULL reads as an empty value, so the rows (1, a) and (2, NULL) give "1|a" and "2|", each
  // ended by a newline. A command without rows gives an empty string.
  std::string rows;
  for (int row = 0; row < PQntuples(result.result); ++row) {
    for (int column = 0; column < PQnfields(result.result); ++column) {
      if (column > 0) rows += '|';
      rows += PQgetvalue(result.result, row, column);
    }
    rows += '\n';
  }
  return rows;
}

const PostgresServer& SharedServer() {
  // Attached once per process, at the first call. If the lambda throws, the static stays unset and
  // the next call tries again.
  static const PostgresServer server = [] {
    std::string folder = ReadWholeFile(VELMARIK_POSTGRES_FIXTURE);
    while (!folder.empty() && (folder.back() == '\n' || folder.back() == ' ')) folder.pop_back();
    if (folder.empty()) {
      throw std::runtime_error(std::string("no shared server: ") + VELMARIK_POSTGRES_FIXTURE +
                               " is missing (the PostgresStart fixture starts it)");
    }
    return PostgresServer::Attach(folder);
  }();
  return server;
}

// The process id separates test programs running at once, the atomic counter the databases within
// one: test_4711_0, then test_4711_1. Such names need no quoting in SQL. The server is held by
// reference and must outlive this object.
TestDatabase::TestDatabase(const PostgresServer& server) : server_(server) {
  static std::atomic<int> counter{0};
  name_ = "test_" + std::to_string(getpid()) + "_" + std::to_string(counter++);
  server_.Query("postgres", "CREATE DATABASE " + name_);
}

TestDatabase::~TestDatabase() {
  try {
    // The statement runs from the "postgres" database because a session cannot drop the one it is
    // connected to; FORCE ends sessions still open there.
    server_.Query("postgres", "DROP DATABASE IF EXISTS " + name_ + " WITH (FORCE)");
  } catch (...) {
    // A server that went away takes the database with it.
  }
}

std::string TestDatabase::Uri(const std::string& table, const std::string& user) const {
  std::string uri = server_.Uri(name_, user);
  // The table is appended as given, while the database and user names pass through Percent.
  if (!table.empty()) uri += "#" + table;
  return uri;
}

}  // namespace velmarik::testing
