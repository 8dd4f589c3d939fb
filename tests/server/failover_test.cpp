// A primary that replicates synchronously to a streaming standby, and the loss of the
// primary: a URI that names both hosts with target_session_attrs=read-write reaches
// whichever of them takes writes, before the failover and after it. Clerks adding
// citations when the primary is lost keep every citation whose form went on, the
// one caught in the middle is there whole or not at all, and programs started after
// the promotion go on adding with dense numbers.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "tests/e2e/program_session.hpp"
#include "tests/e2e/reliability_support.hpp"
#include "tests/e2e/scratch_directory.hpp"
#include "tests/server/clerk_table.hpp"
#include "tests/support/postgres_server.hpp"
#include "tests/support/replicated_servers.hpp"

namespace velmarik::testing {
namespace {

using e2e::ProgramSession;
using e2e::TerminalHarness;

// Which server a connection reached, and whether it takes writes.
std::string Reached(const std::string& uri) {
  return QueryThrough(uri, "SELECT current_setting('data_directory'), pg_is_in_recovery()");
}

std::string WritableAt(const PostgresServer& server) { return (server.Folder() / "data").string() + "|f\n"; }

TEST(FailoverTest, AUriOfBothHostsReachesTheServerThatTakesWrites) {
  ReplicatedServers servers;
  servers.Primary().Query("postgres", "CREATE DATABASE citations");
  const std::string uri = servers.Uri("citations", "", "&connect_timeout=5");
  ASSERT_EQ(Reached(uri), WritableAt(servers.Primary()));
  EXPECT_EQ(servers.Primary().Query("postgres", "SHOW synchronous_standby_names"), "*\n");
  EXPECT_EQ(servers.Standby().Query("postgres", "SHOW synchronous_standby_names"), "\n");
  QueryThrough(uri, "CREATE TABLE t (n int); INSERT INTO t VALUES (1)");
  // The standby on its own takes reads only.
  EXPECT_THROW(QueryThrough(servers.Standby().Uri("citations"), "INSERT INTO t VALUES (9)"), std::runtime_error);

  servers.FailOver();
  EXPECT_FALSE(servers.Primary().Running());
  ASSERT_EQ(Reached(uri), WritableAt(servers.Standby()));
  // The promoted server has no standby to wait for: its commits return.
  QueryThrough(uri, "INSERT INTO t VALUES (2)");
  EXPECT_EQ(QueryThrough(uri, "SELECT n FROM t ORDER BY n"), "1\n2\n");
}

// The first entry of the form is asked for: the form went on after the citation before.
bool AsksForFirstEntry(TerminalHarness& terminal) {
  return terminal.CursorPosition() == std::pair(8, 8) && terminal.CellColour(8, 1) == 15;
}

// The line of the run-time error report, once the program shows it.
std::string ReportLine(TerminalHarness& terminal) {
  for (int row = 1; row <= 25; ++row) {
    const std::string text = terminal.RowTextTrimmed(row);
    const std::size_t address = text.find(" at address ");
    if (text.find(" in module ") != std::string::npos && address != std::string::npos) {
      return text.substr(0, address + 21);
    }
  }
  return "";
}

// A clerk at a terminal who types citation after citation into ADD until the program
// stops with its report; `accepted` counts the citations whose form went on.
struct ClerkAtTerminal {
  explicit ClerkAtTerminal(Clerk who) : clerk(std::move(who)) {}
  Clerk clerk;
  ProgramSession session;
  int accepted = 0;
  std::string report;
  // The screen when the report shows.
  std::string screen;
  std::optional<int> exit_status;

  void AddUntilStopped(const std::string& uri) {
    e2e::LaunchOptions options = session.Options();
    options.arguments = {uri};
    if (!session.Start(options) || !session.PassIntroduction() || !session.WaitForMenu()) return;
    session.Choose(1);
    TerminalHarness& terminal = session.terminal;
    for (int i = 0; i < 5000; ++i) {
      if (!terminal.Poll([&] { return AsksForFirstEntry(terminal) || !ReportLine(terminal).empty(); }, std::chrono::seconds(60))) {
        ADD_FAILURE() << "clerk " << clerk.tag << ": neither the form nor a report\n" << terminal.Dump();
        return;
      }
      report = ReportLine(terminal);
      if (!report.empty()) {
        screen = terminal.Dump();
        break;
      }
      accepted = i;
      if (!e2e::TypeFormEntries(terminal, e2e::KeyboardEntries(clerk.Citation(i), "n"))) return;
    }
    exit_status = session.PressKeyUntilExit();
  }
};

int Count(const std::string& uri) { return std::stoi(QueryThrough(uri, "SELECT count(*) FROM \"Velmarik\"")); }

TEST(FailoverTest, CitationsWhoseFormWentOnSurviveTheLossOfThePrimary) {
  ReplicatedServers servers;
  servers.Primary().Query("postgres", "CREATE DATABASE citations");
  const std::string uri = servers.Uri("citations", "", "&connect_timeout=5");
  const std::string primary_only = servers.Primary().Uri("citations");

  // Two clerks add at their terminals while the primary is lost under them.
  ClerkAtTerminal at_terminal[2] = {ClerkAtTerminal({"AA", 1}), ClerkAtTerminal({"BB", 10001})};
  std::vector<std::thread> typing;
  for (ClerkAtTerminal& clerk : at_terminal) typing.emplace_back([&clerk, &uri] { clerk.AddUntilStopped(uri + "#Velmarik"); });
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  int before = 0;
  while (std::chrono::steady_clock::now() < deadline) {
    try {
      before = Count(primary_only);
    } catch (const std::runtime_error&) {
      // The first ADD has not made the table yet.
    }
    if (before >= 40) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ASSERT_GE(before, 40) << "the clerks did not get going";
  servers.FailOver();
  for (std::thread& thread : typing) thread.join();
  const int after_promotion = Count(uri);

  // Two more programs, started after the promotion with the same URI, from
  // redirected input.
  constexpr int kLater = 50;
  const Clerk later[2] = {{"CC", 20001}, {"DD", 30001}};
  e2e::ScratchDirectory directory;
  e2e::RedirectedProgram programs[2];
  for (int p = 0; p < 2; ++p) {
    directory.WriteFile("keys-" + later[p].tag, AddSessionKeys(later[p], kLater));
    e2e::RedirectedRun run;
    run.working_directory = directory.Path().string();
    run.arguments = {uri + "#Velmarik"};
    run.stdin_file = (directory / ("keys-" + later[p].tag)).string();
    run.stdout_file = (directory / ("report-" + later[p].tag)).string();
    run.stderr_file = (directory / ("stderr-" + later[p].tag)).string();
    ASSERT_TRUE(programs[p].Start(run));
  }
  for (int p = 0; p < 2; ++p) {
    EXPECT_EQ(programs[p].Wait(std::chrono::seconds(60)), 0)
        << directory.ReadFile("report-" + later[p].tag) << directory.ReadFile("stderr-" + later[p].tag);
  }

  const std::vector<Clerk> clerks = {at_terminal[0].clerk, at_terminal[1].clerk, later[0], later[1]};
  const std::vector<int> stored = StoredPerClerk(QueryThrough(uri, kClerkRowsSql), clerks, 5000);
  std::printf("rows on the primary just before it was stopped: %d\n", before);
  std::printf("rows on the promoted standby: %d\n", after_promotion);
  for (int k = 0; k < 2; ++k) {
    const ClerkAtTerminal& clerk = at_terminal[k];
    // The ADD caught by the loss of the primary ends with a lost connection, or with
    // no connection at all when it had to make one.
    EXPECT_TRUE(clerk.exit_status == 57 || clerk.exit_status == 71) << clerk.report;
    // The server's notices stay off the screen: its message follows the report on
    // standard error, once the terminal is given back.
    EXPECT_EQ(clerk.screen.find("WARNING"), std::string::npos) << clerk.screen;
    // Every citation whose form went on is there; the next one is there whole or not
    // at all.
    EXPECT_GE(stored[k], clerk.accepted) << "clerk " << clerk.clerk.tag << " lost accepted citations";
    EXPECT_LE(stored[k], clerk.accepted + 1) << "clerk " << clerk.clerk.tag;
    std::printf("clerk %s: %d citations accepted by the form, %d in the table; the citation in the middle (%s) %s; "
                "the program ended with \"%s\", status %d\n",
                clerk.clerk.tag.c_str(), clerk.accepted, stored[k], clerk.clerk.Citation(clerk.accepted).lic.c_str(),
                stored[k] > clerk.accepted ? "is in the table, whole" : "is not in the table",
                clerk.report.c_str(), clerk.exit_status.value_or(-1));
  }
  EXPECT_EQ(after_promotion, stored[0] + stored[1]);
  EXPECT_EQ(stored[2], kLater);
  EXPECT_EQ(stored[3], kLater);
  const int final_count = Count(uri);
  EXPECT_EQ(final_count, after_promotion + 2 * kLater);
  std::printf("rows after the two later programs: %d, numbered 1..%d without a gap\n", final_count, final_count);
}

// One program from redirected input, with its report, its standard error and its end.
struct RedirectedEnd {
  std::optional<int> status;
  std::string report;
  std::string errors;
  double seconds = 0;
};

RedirectedEnd RunRedirected(const std::string& uri, const std::string& keys,
                            const std::map<std::string, std::string>& environment = {}) {
  e2e::ScratchDirectory directory;
  directory.WriteFile("keys", keys);
  e2e::RedirectedRun run;
  run.working_directory = directory.Path().string();
  run.arguments = {uri};
  run.stdin_file = (directory / "keys").string();
  run.stdout_file = (directory / "report").string();
  run.stderr_file = (directory / "errors").string();
  run.environment = environment;
  e2e::RedirectedProgram program;
  RedirectedEnd end;
  const auto start = std::chrono::steady_clock::now();
  if (!program.Start(run)) return end;
  // Far beyond every time limit of the connection: a program still running is hung.
  end.status = program.Wait(std::chrono::seconds(90));
  end.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  end.report = directory.ReadFile("report");
  end.errors = directory.ReadFile("errors");
  return end;
}

TEST(FailoverTest, AStandbyReachedWithoutTargetSessionAttrsRefusesWritesAndLosesNothing) {
  ReplicatedServers servers;
  servers.Primary().Query("postgres", "CREATE DATABASE citations");
  const Clerk clerk{"AA", 1};
  const RedirectedEnd added = RunRedirected(servers.Primary().Uri("citations") + "#Velmarik", AddSessionKeys(clerk, 3));
  ASSERT_EQ(added.status, 0) << added.report << added.errors;
  // The standby has replayed the three citations once they show there.
  const std::string standby = servers.Standby().Uri("citations");
  std::string count;
  for (int i = 0; i < 1000 && count != "3\n"; ++i) {
    try {
      count = QueryThrough(standby, "SELECT count(*) FROM \"Velmarik\"");
    } catch (const std::runtime_error&) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }
  ASSERT_EQ(count, "3\n");

  const RedirectedEnd refused = RunRedirected(standby + "#Velmarik", AddSessionKeys(Clerk{"BB", 101}, 1));
  EXPECT_EQ(refused.status, 70);
  EXPECT_NE(refused.report.find("Permission denied"), std::string::npos) << refused.report;
  // The server's own message follows on standard error.
  EXPECT_EQ(refused.errors, "velmarik: server: ERROR: cannot execute LOCK TABLE during recovery\n");
  std::printf("ADD on the standby: status %d, standard error: %s", refused.status.value_or(-1), refused.errors.c_str());
  EXPECT_EQ(StoredPerClerk(QueryThrough(servers.Primary().Uri("citations"), kClerkRowsSql), {clerk}, 3),
            std::vector<int>{3});

  // CHANGE to a table that is not there cannot make it on the standby.
  const RedirectedEnd changed = RunRedirected(standby + "#Velmarik", "\n5\nother\n7\n");
  EXPECT_EQ(changed.status, 70) << changed.report << changed.errors;
  EXPECT_EQ(changed.errors, "velmarik: server: ERROR: cannot execute CREATE TABLE in a read-only transaction\n");
  EXPECT_EQ(QueryThrough(servers.Primary().Uri("citations"), "SELECT tablename FROM pg_tables WHERE schemaname = 'public'"),
            "Velmarik\n");

  // What only reads works on the standby: PRINT reports the three citations.
  e2e::ScratchDirectory printer;
  const std::string report = (printer / "report.prn").string();
  const RedirectedEnd printed = RunRedirected(standby + "#Velmarik", "\n3\np\n7\n", {{"VELMARIK_PRINTER", report}});
  EXPECT_EQ(printed.status, 0) << printed.report << printed.errors;
  const std::string bytes = printer.ReadFile("report.prn");
  for (int i = 0; i < 3; ++i) {
    const e2e::StoredCitation citation = clerk.Citation(i);
    EXPECT_NE(bytes.find("Violator   : " + citation.last_name + "," + citation.first_name + "\r\n"), std::string::npos)
        << bytes;
  }
}

// A folder with a Unix socket where a server would listen, which takes connections
// and never answers them, as a server machine that hangs.
class SilentServer {
 public:
  SilentServer() : folder_(directory_.Path()) {
    descriptor_ = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string path = (folder_ / ".s.PGSQL.5432").string();
    path.copy(address.sun_path, sizeof address.sun_path - 1);
    EXPECT_EQ(bind(descriptor_, reinterpret_cast<sockaddr*>(&address), sizeof address), 0) << path;
    EXPECT_EQ(listen(descriptor_, 16), 0);
  }
  ~SilentServer() { close(descriptor_); }
  SilentServer(const SilentServer&) = delete;
  SilentServer& operator=(const SilentServer&) = delete;
  std::string Folder() const { return folder_.string(); }

 private:
  e2e::ScratchDirectory directory_;
  std::filesystem::path folder_;
  int descriptor_ = -1;
};

struct HostsDown {
  const char* name;
  bool silent;  // a socket that never answers, else no socket at all
};

void PrintTo(const HostsDown& hosts, std::ostream* out) { *out << hosts.name; }

class BothHostsDown : public ::testing::TestWithParam<HostsDown> {};

TEST_P(BothHostsDown, AddStopsWithDiskNotReadyAfterTheTimeLimit) {
  SilentServer first;
  SilentServer second;
  std::string hosts = first.Folder() + "," + second.Folder();
  if (!GetParam().silent) hosts = first.Folder() + "/none," + second.Folder() + "/none";
  const std::string uri =
      "postgresql:///citations?host=" + hosts + "&user=postgres&target_session_attrs=read-write&connect_timeout=2#Velmarik";
  const RedirectedEnd end = RunRedirected(uri, AddSessionKeys(Clerk{"AA", 1}, 1));
  EXPECT_EQ(end.status, 71);
  EXPECT_NE(end.report.find("Disk not ready"), std::string::npos) << end.report;
  EXPECT_EQ(end.errors.rfind("velmarik: server: ", 0), 0u) << end.errors;
  std::printf("%s: status %d after %.1f s, standard error: %s", GetParam().name, end.status.value_or(-1), end.seconds,
              end.errors.c_str());
}

INSTANTIATE_TEST_SUITE_P(FailoverTest, BothHostsDown,
                         ::testing::Values(HostsDown{"NoServerListens", false}, HostsDown{"ServersThatNeverAnswer", true}),
                         [](const ::testing::TestParamInfo<HostsDown>& info) { return info.param.name; });

}  // namespace
}  // namespace velmarik::testing
