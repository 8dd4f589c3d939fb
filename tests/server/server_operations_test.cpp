// The program on a server table through its terminal and from redirected input: the
// operations, CHANGE with its listing, a role that may only read, a password kept out
// of sight, a hostile table name, the bad input, and each failure of the server with
// its numbered error and the server's message on standard error.
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <pwd.h>
#include <unistd.h>

#include <algorithm>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <regex>
#include <string>
#include <thread>

#include "server_support.hpp"

namespace velmarik::e2e {
namespace {

using testing::TestDatabase;

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// The screen, every row, for looking for a text anywhere in it.
std::string ScreenText(const TerminalHarness& terminal) {
  std::string text;
  for (int row = 1; row <= 25; ++row) text += terminal.RowTextTrimmed(row) + "\n";
  return text;
}

class ServerOperations : public ::testing::Test {
 protected:
  TestDatabase database;
  ProgramSession session;

  bool StartOn(const std::string& uri) {
    return session.Start(ServerOptions(session, uri)) && session.PassIntroduction() && session.WaitForMenu();
  }
  std::string Stderr() const { return session.directory.ReadFile("stderr"); }
  // Ends a program that stopped with a report: the exit status after a key.
  std::optional<int> StatusAfterReport(const std::string& message) {
    if (!session.terminal.WaitForTextAnywhere(message)) return std::nullopt;
    return session.PressKeyUntilExit();
  }
};

TEST_F(ServerOperations, AddViewSearchAndPrintWorkOnATableAsOnAFile) {
  ASSERT_TRUE(StartOn(database.Uri("Citations")));
  EXPECT_TRUE(session.terminal.WaitForText(3, "Citations"));
  EXPECT_EQ(database.Query("SELECT count(*) FROM \"Citations\""), "0\n") << "the table is made at the start";

  session.Choose(1);
  ASSERT_TRUE(TypeFormEntries(session.terminal, KeyboardEntries(DistinctCitation(7, "TM"), "y")));
  ASSERT_TRUE(session.WaitForMenu());
  EXPECT_EQ(database.Query("SELECT record_number, lic, lis, last_name, city, amount_received, citation_number "
                           "FROM \"Citations\""),
            "1|R000007|TM|LAST7|SPRINGFIELD|1.75|7\n");

  session.Choose(2);
  ASSERT_TRUE(session.terminal.WaitForTextAnywhere("LAST7"));
  session.terminal.Type("\r");
  ASSERT_TRUE(session.terminal.WaitForTextAnywhere("** End of file reached **"));
  session.terminal.Type("\r");
  ASSERT_TRUE(session.WaitForMenu());

  session.Choose(4);
  ASSERT_TRUE(session.terminal.WaitForTextAnywhere("Category (1-2):"));
  session.terminal.Type("2\r");
  ASSERT_TRUE(session.terminal.WaitForTextAnywhere("Enter string to be searched for:"));
  session.terminal.Type("NOBODY\r");
  EXPECT_TRUE(session.terminal.WaitForTextAnywhere("nobody not found in Citations database"));
  session.terminal.Type("\r");
  ASSERT_TRUE(session.WaitForMenu());

  session.Choose(3);
  ASSERT_TRUE(session.terminal.WaitForTextAnywhere("This option sends the contents of Citations to your printer."));
  session.terminal.Type("P\r");
  ASSERT_TRUE(session.WaitForMenu());
  const std::string report = session.directory.ReadFile("printer.out");
  EXPECT_TRUE(Contains(report, "Filename:      Citations\r\n")) << report;
  EXPECT_TRUE(Contains(report, "Violator   : LAST7,ANN")) << report;
  EXPECT_TRUE(Contains(report, "Total amount received:  $ 1.75")) << report;
  EXPECT_TRUE(session.Quit());
}

TEST_F(ServerOperations, ChangeListsTheCitationTablesAndMakesTheOneNamed) {
  database.Query("CREATE TABLE notes (line text)");
  ASSERT_TRUE(StartOn(database.Uri()));
  session.Choose(5);
  const std::string heading = database.Server().SocketFolder() + ":5432/" + database.Name();
  ASSERT_TRUE(session.terminal.WaitForTextAnywhere("Filename:"));
  const std::string screen = ScreenText(session.terminal);
  EXPECT_TRUE(Contains(screen, "\n" + heading + "\n")) << screen;
  // The citation table, not the other one, in the 18-column form; the size used.
  EXPECT_TRUE(Contains(screen, "\nVelmarik\n")) << screen;
  EXPECT_FALSE(Contains(screen, "notes")) << screen;
  EXPECT_TRUE(std::regex_search(screen, std::regex("\n [0-9]+ Bytes used\n"))) << screen;
  EXPECT_FALSE(Contains(screen, "postgres")) << "no user name in the heading\n" << screen;

  session.terminal.Type("data.dat\r");
  ASSERT_TRUE(session.WaitForMenu());
  EXPECT_TRUE(session.terminal.WaitForText(3, "DATA.DAT"));
  EXPECT_EQ(database.Query("SELECT count(*) FROM \"DATA.DAT\""), "0\n");

  // A name that differs only in case reaches the table there is, as for a file.
  session.Choose(5);
  ASSERT_TRUE(session.terminal.WaitForTextAnywhere("Filename:"));
  session.terminal.Type("velmarik\r");
  ASSERT_TRUE(session.WaitForMenu());
  EXPECT_TRUE(session.terminal.WaitForText(3, "VELMARIK"));
  EXPECT_EQ(database.Query("SELECT count(*) FROM pg_tables WHERE schemaname = 'public'"), "3\n");

  // Two tables now, in byte order, the first dot splitting each name.
  session.Choose(5);
  ASSERT_TRUE(session.terminal.WaitForTextAnywhere("Filename:"));
  EXPECT_TRUE(Contains(ScreenText(session.terminal), "\nDATA    .DAT      Velmarik\n")) << session.terminal.Dump();
  session.terminal.Type("\r");
  ASSERT_TRUE(session.WaitForMenu());
  EXPECT_TRUE(session.Quit());
}

TEST_F(ServerOperations, ARoleThatMayOnlyReadViewsButCannotAdd) {
  RunOutcome made = RunProgram(session.directory, {database.Uri()}, AddKeys(1, 1));
  ASSERT_EQ(made.status, 0) << made.out << made.err;
  const std::string role = database.Name() + "_reader";
  database.Query("CREATE ROLE " + role + " LOGIN; GRANT SELECT ON \"Velmarik\" TO " + role);

  ASSERT_TRUE(StartOn(database.Uri("", role)));
  session.Choose(2);
  EXPECT_TRUE(session.terminal.WaitForTextAnywhere("LAST1"));
  session.terminal.Type("\r");
  ASSERT_TRUE(session.terminal.WaitForTextAnywhere("** End of file reached **"));
  session.terminal.Type("\r");
  ASSERT_TRUE(session.WaitForMenu());
  session.Choose(1);
  ASSERT_TRUE(TypeFormEntries(session.terminal, KeyboardEntries(DistinctCitation(2, "RO"), "y")));
  EXPECT_EQ(StatusAfterReport("Permission denied"), 70);
  EXPECT_TRUE(session.ModesRestored());
  EXPECT_TRUE(Contains(Stderr(), "velmarik: server: ERROR: permission denied for table Velmarik")) << Stderr();
  EXPECT_EQ(database.Query("SELECT count(*) FROM \"Velmarik\""), "1\n");

  // SEARCH and PRINT read as VIEW does.
  RunOutcome read = RunProgram(session.directory, {database.Uri("", role)}, "\n4\n2\nlast\n\n3\nP\n7\n", "read");
  EXPECT_EQ(read.status, 0) << read.out << read.err;
  EXPECT_TRUE(Contains(session.directory.ReadFile("printer.out"), "Violator   : LAST1,ANN"));

  // CHANGE to the existing table works; to a new table it cannot make it.
  RunOutcome existing = RunProgram(session.directory, {database.Uri("", role)}, "\n5\nvelmarik\n2\n\n\n7\n", "existing");
  EXPECT_EQ(existing.status, 0) << existing.out << existing.err;

  RunOutcome changed = RunProgram(session.directory, {database.Uri("", role)}, "\n5\nNEWTABLE\n7\n", "change");
  EXPECT_EQ(changed.status, 70) << changed.out << changed.err;
  EXPECT_TRUE(Contains(changed.err, "velmarik: server: ")) << changed.err;
}

TEST_F(ServerOperations, APasswordNeverShows) {
  const std::string role = database.Name() + "_clerk";
  // A "#" in the user part is the password's; in a setting it is written %23. No form
  // of it, plain or encoded, ever shows.
  const std::string password = "Zebra#Secret-42";
  const std::string encoded = "Zebra%23Secret-42";
  const std::string part = "Secret-42";
  database.Query("CREATE ROLE " + role + " LOGIN PASSWORD '" + password + "' IN ROLE " +
                 testing::kPasswordGroup + "; GRANT CREATE ON SCHEMA public TO " + role);
  const std::string socket = database.Server().SocketFolder();
  const std::string with_password = "postgresql://" + role + ":" + password + "@/" + database.Name() + "?host=" + socket;

  ASSERT_TRUE(StartOn(with_password + "#Citations"));
  EXPECT_FALSE(Contains(ScreenText(session.terminal), part));
  // Every user of the PC reads a program's arguments (ps): the password is written over.
  std::ifstream cmdline_file("/proc/" + std::to_string(session.terminal.Pid()) + "/cmdline");
  const std::string cmdline((std::istreambuf_iterator<char>(cmdline_file)), std::istreambuf_iterator<char>());
  EXPECT_TRUE(Contains(cmdline, "postgresql://" + role + ":" + std::string(password.size(), '*') + "@/")) << cmdline;
  EXPECT_FALSE(Contains(cmdline, part)) << cmdline;
  session.Choose(5);
  ASSERT_TRUE(session.terminal.WaitForTextAnywhere("Filename:"));
  EXPECT_FALSE(Contains(ScreenText(session.terminal), part)) << session.terminal.Dump();
  session.terminal.Type("\r");
  ASSERT_TRUE(session.WaitForMenu());
  EXPECT_TRUE(session.Quit());

  // A wrong password, a missing table, a bad setting, an import: no message shows the
  // password, however the name of its setting is percent-encoded (libpq decodes it).
  const std::string wrong = "postgresql://" + role + ":Wrong-" + password + "@/" + database.Name() + "?host=" + socket;
  const std::string settings = "postgresql:///" + database.Name() + "?host=" + socket + "&user=" + role;
  const std::string csv =
      "LIC,LIS,LIY,VMA,VMO,VYR,VCO,LastName,FirstName,Address,City,State,ZIP,AmountReceived,CitationNumber\r\n"
      "AB1,CA,24,FORD,ESCP,19,RED,DOE,JO,1 ELM,X,IL,1,5,7\r\n";
  struct Case {
    std::vector<std::string> arguments;
    int status;
    std::string input = "\n";
  };
  const Case cases[] = {
      {{"--export-csv", wrong}, 70},
      {{"--export-csv", with_password + "#Missing"}, 53},
      {{"--export-csv", "postgresql:///" + database.Name() + "?host=" + socket + "&password=" + encoded + "&user=" +
                            role + "&bogus=1"},
       2},
      {{wrong}, 70},
      {{"--export-csv", settings + "&%70assword=" + encoded + "#Missing"}, 53},
      {{"--export-csv", settings + "&passw%6Frd=Wrong-" + encoded}, 70},
      {{"--export-csv", settings + "&%70assword=" + encoded + "&bogus=1"}, 2},
      {{"--import-csv", "-", settings + "&passw%6Frd=" + encoded + "#Imported"}, 0, csv},
      {{"--import-csv", "-", settings + "&%70assword=Wrong-" + encoded + "#Imported"}, 70, csv},
  };
  for (const Case& c : cases) {
    RunOutcome outcome = RunProgram(session.directory, c.arguments, c.input);
    EXPECT_EQ(outcome.status, c.status) << c.arguments.back() << "\n" << outcome.err;
    EXPECT_FALSE(Contains(outcome.err + outcome.out, part)) << outcome.err << outcome.out;
    if (c.status == 0) {
      EXPECT_TRUE(Contains(outcome.out, "1 citations added to " + settings + "#Imported")) << outcome.out;
    } else {
      EXPECT_FALSE(outcome.err.empty());
    }
  }
}

TEST_F(ServerOperations, AHostileTableNameIsOnlyEverAName) {
  const std::string hostile = "X' OR 'A' LIKE 'A";
  RunOutcome other = RunProgram(session.directory, {database.Uri()}, AddKeys(1, 2));
  ASSERT_EQ(other.status, 0) << other.err;
  // Typed into CHANGE, then citations added to it.
  RunOutcome typed = RunProgram(session.directory, {database.Uri()},
                                "\n5\n" + hostile + "\n1\n" + FormLines(DistinctCitation(9, "HX"), "y") + "7\n");
  ASSERT_EQ(typed.status, 0) << typed.out << typed.err;
  EXPECT_EQ(database.Query("SELECT relname FROM pg_class WHERE relkind = 'r' AND relnamespace = "
                           "'public'::regnamespace ORDER BY relname COLLATE \"C\""),
            "Velmarik\n" + hostile + "\n");
  EXPECT_EQ(database.Query("SELECT count(*) FROM \"Velmarik\""), "2\n");
  RunOutcome exported = RunProgram(session.directory, {"--export-csv", database.Uri(hostile)});
  EXPECT_EQ(exported.status, 0) << exported.err;
  EXPECT_EQ(std::count(exported.out.begin(), exported.out.end(), '\n'), 2) << exported.out;
  EXPECT_TRUE(Contains(exported.out, "R000009,HX")) << exported.out;

  // The name checks of a file: a double quote or a semicolon is a bad name.
  for (const std::string name : {"A\"B", "A;B"}) {
    RunOutcome refused = RunProgram(session.directory, {database.Uri(name)}, "\n");
    EXPECT_EQ(refused.status, 64) << name << refused.out << refused.err;
    EXPECT_TRUE(Contains(refused.out, "Bad file name")) << refused.out;
  }
}

TEST_F(ServerOperations, AGapInTheRecordNumbersIsNoShrinkingTable) {
  // Another SQL tool took a row out of the middle: the export writes every row the
  // table holds and says nothing of a table that shrank, since none did.
  RunOutcome added = RunProgram(session.directory, {database.Uri()}, AddKeys(1, 3));
  ASSERT_EQ(added.status, 0) << added.err;
  database.Query("DELETE FROM \"Velmarik\" WHERE record_number = 2");
  RunOutcome exported = RunProgram(session.directory, {"--export-csv", database.Uri()});
  EXPECT_EQ(exported.status, 0) << exported.err;
  EXPECT_EQ(exported.err, "");
  EXPECT_EQ(std::count(exported.out.begin(), exported.out.end(), '\n'), 3) << exported.out;
}

TEST_F(ServerOperations, BadInputIsRefusedBeforeAnythingIsTouched) {
  // A URI that libpq cannot read: one line, status 2, nothing on the terminal.
  RunOutcome unreadable = RunProgram(session.directory, {"postgresql://host:99999999999/db?nosuch=1"});
  EXPECT_EQ(unreadable.status, 2);
  EXPECT_EQ(std::count(unreadable.err.begin(), unreadable.err.end(), '\n'), 1) << unreadable.err;
  EXPECT_TRUE(unreadable.out.empty()) << unreadable.out;

  // A table that is not a citation table: 75, named, and left as it was.
  database.Query("CREATE TABLE \"Velmarik\" (record_number bigint, lic text); INSERT INTO \"Velmarik\" VALUES (1, 'X')");
  RunOutcome foreign = RunProgram(session.directory, {database.Uri()}, "\n1\n");
  EXPECT_EQ(foreign.status, 75) << foreign.out << foreign.err;
  EXPECT_TRUE(Contains(foreign.out, "Path/File access error")) << foreign.out;
  EXPECT_TRUE(Contains(foreign.err, "\"Velmarik\" is not a citation table")) << foreign.err;
  EXPECT_EQ(database.Query("SELECT * FROM \"Velmarik\""), "1|X\n");
}

// Each failure of the server, the error it gives and the server's message after it.
TEST_F(ServerOperations, EachFailureOfTheServerGivesItsError) {
  const std::string socket = database.Server().SocketFolder();
  const std::string role = database.Name() + "_pw";
  database.Query("CREATE ROLE " + role + " LOGIN PASSWORD 'right' IN ROLE " + testing::kPasswordGroup);
  struct Case {
    const char* what;
    std::string uri;
    int status;
    const char* message;
    const char* server_says;
  };
  const Case cases[] = {
      {"no server on the socket", "postgresql:///db?host=/nonexistent", 71, "Disk not ready", "No such file or directory"},
      {"no such host", "postgresql://no-such-host.invalid/db?connect_timeout=3", 71, "Disk not ready",
       "could not translate host name"},
      {"wrong password", "postgresql://" + role + ":wrong@/" + database.Name() + "?host=" + socket, 70,
       "Permission denied", "password authentication failed"},
      {"no such role", database.Uri("", "nosuchrole"), 70, "Permission denied", "role \"nosuchrole\" does not exist"},
      {"no such database", database.Server().Uri("nosuchdatabase"), 76, "Path not found",
       "database \"nosuchdatabase\" does not exist"},
  };
  for (const Case& c : cases) {
    RunOutcome outcome = RunProgram(session.directory, {c.uri}, "\n");
    EXPECT_EQ(outcome.status, c.status) << c.what << "\n" << outcome.out << outcome.err;
    EXPECT_TRUE(Contains(outcome.out, c.message)) << c.what << "\n" << outcome.out;
    EXPECT_TRUE(Contains(outcome.err, "velmarik: server: ")) << c.what << "\n" << outcome.err;
    EXPECT_TRUE(Contains(outcome.err, c.server_says)) << c.what << "\n" << outcome.err;
    std::printf("%s: exit %d, %s", c.what, outcome.status, outcome.err.c_str());
  }
}

// The connection is lost in the middle of an operation: 57; the server is gone
// before one: 71. The terminal is given back either way.
TEST(ServerLost, AServerStoppedDuringASessionEndsItWithItsErrorAndTheTerminalRestored) {
  testing::PostgresServer server = testing::PostgresServer::Create();
  server.Query("postgres", "CREATE DATABASE lost");
  struct Case {
    bool mid_operation;
    testing::ServerStop how;
    // What the server's line on standard error tells: one of these.
    std::vector<std::string> told;
  };
  const Case cases[] = {
      {true, testing::ServerStop::Fast, {"administrator command"}},
      // An immediate shutdown says why only in a warning, which never lands on the
      // screen; the server sends it as it can, and when it could not, libpq's words
      // for the closed connection remain.
      {true,
       testing::ServerStop::Immediate,
       {"WARNING: terminating connection due to immediate shutdown", "server closed the connection"}},
      {false, testing::ServerStop::Fast, {"failed: "}},
  };
  for (const Case& c : cases) {
    if (!server.Running()) server.Start();
    ProgramSession session;
    ASSERT_TRUE(session.Start(ServerOptions(session, server.Uri("lost"))));
    ASSERT_TRUE(session.PassIntroduction());
    ASSERT_TRUE(session.WaitForMenu());
    if (c.mid_operation) {
      // An ADD whose citation is typed up to its last entry, then the server stops.
      session.Choose(1);
      std::vector<std::string> entries = KeyboardEntries(DistinctCitation(1, "LS"), "y");
      ASSERT_TRUE(TypeFormEntries(session.terminal, entries, 15));
      server.Stop(c.how);
      ASSERT_TRUE(TypeFormEntries(session.terminal, entries, 16, 15));
    } else {
      server.Stop(c.how);
      session.Choose(2);
    }
    const int expected = c.mid_operation ? 57 : 71;
    ASSERT_TRUE(session.terminal.WaitForTextAnywhere(c.mid_operation ? "Device I/O error" : "Disk not ready"));
    EXPECT_FALSE(Contains(ScreenText(session.terminal), "WARNING")) << session.terminal.Dump();
    EXPECT_EQ(session.PressKeyUntilExit(), expected);
    EXPECT_TRUE(session.ModesRestored());
    const std::string err = session.directory.ReadFile("stderr");
    EXPECT_TRUE(Contains(err, "velmarik: server: ")) << err;
    const auto tells = [&err](const std::string& words) { return Contains(err, words); };
    EXPECT_TRUE(std::any_of(c.told.begin(), c.told.end(), tells)) << err;
    std::printf("%s: exit %d, %s", c.mid_operation ? "connection lost mid-ADD" : "server gone", expected, err.c_str());
  }
  server.Start();
  // Nothing half-written: the citation is there whole, or not at all.
  const std::string rows = server.Query("lost", "SELECT count(*), count(*) FILTER (WHERE city = 'SPRINGFIELD') FROM \"Velmarik\"");
  EXPECT_TRUE(rows == "0|0\n" || rows == "1|1\n") << rows;
}

// The server's disk fills up: the table lives on a small file system of its own.
TEST(ServerDiskFull, AnAddOnAFullDiskGivesDiskFull) {
  if (geteuid() != 0) GTEST_SKIP() << "mounting a small file system needs root";
  testing::PostgresServer server = testing::PostgresServer::Create();
  const std::filesystem::path small = server.Folder() / "small";
  std::filesystem::create_directory(small);
  if (mount("tmpfs", small.c_str(), "tmpfs", 0, "size=256k,mode=0700") != 0) {
    GTEST_SKIP() << "cannot mount a small file system here";
  }
  struct Unmount {
    std::filesystem::path path;
    ~Unmount() { umount2(path.c_str(), MNT_DETACH); }
  } unmount{small};
  if (chown(small.c_str(), getpwnam("postgres")->pw_uid, static_cast<gid_t>(-1)) != 0) GTEST_SKIP();
  server.Query("postgres", "CREATE TABLESPACE small LOCATION '" + small.string() + "'");
  server.Query("postgres", "CREATE DATABASE full_disk");
  server.Query("postgres", "ALTER DATABASE full_disk SET default_tablespace = small");
  ScratchDirectory directory;
  ASSERT_EQ(RunProgram(directory, {"--export-csv", server.Uri("full_disk")}).status, 53);
  ASSERT_EQ(RunProgram(directory, {server.Uri("full_disk")}, AddKeys(1, 1)).status, 0);
  // Fill the small disk, then add one more citation.
  bool full = false;
  for (int block = 0; block < 1000 && !full; ++block) {
    try {
      server.Query("full_disk", "INSERT INTO \"Velmarik\" SELECT n, 'L', 'S', 'Y', 'MAKE', 'MODL', 'VY', 'C', "
                                "repeat('N', 15), 'F', repeat('A', 25), repeat('C', 25), 'ST', 'ZIP', 0, n "
                                "FROM generate_series(" + std::to_string(block * 100 + 2) + ", " +
                                std::to_string(block * 100 + 101) + ") AS n");
    } catch (const std::runtime_error&) {
      full = true;
    }
  }
  ASSERT_TRUE(full);
  RunOutcome outcome = RunProgram(directory, {server.Uri("full_disk")}, AddKeys(5000000, 40));
  EXPECT_EQ(outcome.status, 61) << outcome.out << outcome.err;
  EXPECT_TRUE(Contains(outcome.out, "Disk full")) << outcome.out;
  EXPECT_TRUE(Contains(outcome.err, "velmarik: server: ")) << outcome.err;
  std::printf("disk full: exit %d, %s", outcome.status, outcome.err.c_str());
}

}  // namespace
}  // namespace velmarik::e2e

namespace velmarik::e2e {
namespace {

using testing::TestDatabase;

bool HasText(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// Another program holds the table's lock: an ADD waits 5 s at most, then stops with
// 70; an ending signal ends the wait at once.
TEST(ServerLock, ALockHeldTooLongGivesPermissionDeniedAndASignalEndsTheWait) {
  TestDatabase database;
  ScratchDirectory directory;
  ASSERT_EQ(RunProgram(directory, {database.Uri()}, AddKeys(1, 1)).status, 0);
  const std::string holder = "psql -X -q -h '" + database.Server().SocketFolder() + "' -U postgres -d " +
                             database.Name() + " -c 'BEGIN; LOCK TABLE \"Velmarik\"; SELECT pg_sleep(12); COMMIT' " +
                             ">/dev/null 2>&1 &";
  ASSERT_EQ(std::system(holder.c_str()), 0);
  for (int i = 0; i < 500; ++i) {
    if (database.Query("SELECT count(*) FROM pg_locks WHERE mode = 'AccessExclusiveLock' AND relation = "
                       "'\"Velmarik\"'::regclass") == "1\n") {
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  const auto start = std::chrono::steady_clock::now();
  RunOutcome waited = RunProgram(directory, {database.Uri()}, AddKeys(2, 1), "waited");
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  EXPECT_EQ(waited.status, 70) << waited.out << waited.err;
  EXPECT_TRUE(HasText(waited.err, "velmarik: server: ERROR: canceling statement due to lock timeout")) << waited.err;
  EXPECT_GE(seconds, 5.0);
  EXPECT_LT(seconds, 9.0);

  directory.WriteFile("signal.in", AddKeys(3, 1));
  RedirectedRun run;
  run.working_directory = directory.Path().string();
  run.arguments = {database.Uri()};
  run.stdin_file = (directory / "signal.in").string();
  run.stdout_file = (directory / "signal.out").string();
  RedirectedProgram program;
  ASSERT_TRUE(program.Start(run));
  for (int i = 0; i < 500; ++i) {
    if (database.Query("SELECT count(*) FROM pg_locks WHERE NOT granted") != "0\n") break;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  const auto signalled = std::chrono::steady_clock::now();
  program.Signal(SIGTERM);
  EXPECT_EQ(program.Wait(), 128 + SIGTERM);
  EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - signalled).count(), 1.0);
  EXPECT_EQ(database.Query("SELECT count(*) FROM \"Velmarik\""), "1\n");
}

}  // namespace
}  // namespace velmarik::e2e

namespace velmarik::e2e {
namespace {

// A socket that takes connections and never answers, as a server that hangs.
class SilentServer {
 public:
  explicit SilentServer(const ScratchDirectory& directory) : folder_(directory.Path().string()) {
    fd_ = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string path = folder_ + "/.s.PGSQL.5432";
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
    EXPECT_EQ(bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    EXPECT_EQ(listen(fd_, 16), 0);
  }
  ~SilentServer() { close(fd_); }
  std::string Uri(const std::string& settings = "") const { return "postgresql:///db?host=" + folder_ + settings; }

 private:
  std::string folder_;
  int fd_ = -1;
};

double SecondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

TEST(ServerConnect, AConnectionThatHangsEndsAfterItsTimeLimitOrAtOnceOnASignal) {
  ScratchDirectory directory;
  SilentServer silent(directory);
  struct Case {
    const char* settings;
    double least;
    double most;
  };
  // The settings' own limit, else 10 s.
  for (const Case& c : {Case{"&connect_timeout=2", 2.0, 5.0}, Case{"", 10.0, 14.0}}) {
    const auto start = std::chrono::steady_clock::now();
    RunOutcome outcome = RunProgram(directory, {"--export-csv", silent.Uri(c.settings)});
    const double seconds = SecondsSince(start);
    EXPECT_EQ(outcome.status, 71) << outcome.err;
    EXPECT_TRUE(outcome.err.find("velmarik: server: ") != std::string::npos) << outcome.err;
    EXPECT_GE(seconds, c.least) << c.settings;
    EXPECT_LT(seconds, c.most) << c.settings;
  }
  // An ending signal during the attempt ends the program at once.
  RedirectedRun run;
  run.working_directory = directory.Path().string();
  run.arguments = {silent.Uri()};
  run.stdin_file = "/dev/null";
  RedirectedProgram program;
  ASSERT_TRUE(program.Start(run));
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  const auto signalled = std::chrono::steady_clock::now();
  program.Signal(SIGTERM);
  EXPECT_EQ(program.Wait(), 128 + SIGTERM);
  EXPECT_LT(SecondsSince(signalled), 1.0);
}

}  // namespace
}  // namespace velmarik::e2e

namespace velmarik::e2e {
namespace {

// The settings come from everywhere libpq takes them: VELMARIK_DATABASE holds a URI
// as the command line does, the PG* variables fill in what the URI leaves out, and
// ~/.pgpass gives the password that the URI does not hold.
TEST(ServerSettings, TheUriWorksFromTheEnvironmentWithThePgVariablesAndPgpass) {
  testing::TestDatabase database;
  ScratchDirectory directory;
  const std::string socket = database.Server().SocketFolder();
  ASSERT_EQ(RunProgram(directory, {database.Uri()}, AddKeys(1, 1)).status, 0);

  RunOutcome from_variable = RunProgram(directory, {"--export-csv"}, "", "variable",
                                        {{"VELMARIK_DATABASE", database.Uri()}});
  EXPECT_EQ(from_variable.status, 0) << from_variable.err;
  EXPECT_NE(from_variable.out.find("R000001,SV"), std::string::npos) << from_variable.out;

  RunOutcome from_pg = RunProgram(directory, {"--export-csv", "postgresql:///" + database.Name()}, "", "pg",
                                  {{"PGHOST", socket}, {"PGUSER", testing::kServerSuperuser}});
  EXPECT_EQ(from_pg.status, 0) << from_pg.err;
  EXPECT_NE(from_pg.out.find("R000001,SV"), std::string::npos) << from_pg.out;

  const std::string role = database.Name() + "_pass";
  database.Query("CREATE ROLE " + role + " LOGIN PASSWORD 'From-Pgpass-7' IN ROLE " + testing::kPasswordGroup +
                 "; GRANT SELECT ON \"Velmarik\" TO " + role);
  directory.WriteFile(".pgpass", "*:*:" + database.Name() + ":" + role + ":From-Pgpass-7\n");
  const std::string uri = "postgresql://" + role + "@/" + database.Name() + "?host=" + socket;
  RunOutcome from_pgpass = RunProgram(directory, {"--export-csv", uri}, "", "pgpass",
                                      {{"HOME", directory.Path().string()}});
  EXPECT_EQ(from_pgpass.status, 0) << from_pgpass.err;
  EXPECT_NE(from_pgpass.out.find("R000001,SV"), std::string::npos) << from_pgpass.out;
  // Without the file, the same URI is refused.
  RunOutcome without = RunProgram(directory, {"--export-csv", uri}, "", "without", {{"HOME", "/nonexistent"}});
  EXPECT_EQ(without.status, 70) << without.err;
}

// One connection per operation: a server restarted between two of them costs nothing.
TEST(ServerSettings, AServerRestartedBetweenTwoOperationsCostsTheClerkNothing) {
  testing::PostgresServer server = testing::PostgresServer::Create();
  server.Query("postgres", "CREATE DATABASE restarted");
  ProgramSession session;
  ASSERT_TRUE(session.Start(ServerOptions(session, server.Uri("restarted"))));
  ASSERT_TRUE(session.PassIntroduction());
  ASSERT_TRUE(session.WaitForMenu());
  session.Choose(1);
  ASSERT_TRUE(TypeFormEntries(session.terminal, KeyboardEntries(DistinctCitation(3, "RS"), "y")));
  ASSERT_TRUE(session.WaitForMenu());
  server.Stop();
  server.Start();
  session.Choose(2);
  EXPECT_TRUE(session.terminal.WaitForTextAnywhere("LAST3"));
  session.terminal.Type("\r");
  ASSERT_TRUE(session.terminal.WaitForTextAnywhere("** End of file reached **"));
  session.terminal.Type("\r");
  ASSERT_TRUE(session.WaitForMenu());
  EXPECT_TRUE(session.Quit());
}

}  // namespace
}  // namespace velmarik::e2e
