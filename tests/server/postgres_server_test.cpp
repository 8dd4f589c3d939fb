// The tests' own server: a database of each test's own on the shared server, and a
// pair of its own for the tests of a standby (rows replicated, writes after promotion).
#include "tests/support/postgres_server.hpp"

#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "tests/process_state.hpp"

namespace velmarik::testing {
namespace {

TEST(PostgresServerTest, SharedServerListensOnlyOnItsSocketAsAnUnprivilegedUser) {
  TestDatabase database;
  EXPECT_EQ(database.Query("SHOW listen_addresses"), "\n");
  EXPECT_EQ(database.Query("SHOW unix_socket_directories"), database.Server().SocketFolder() + "\n");
  EXPECT_TRUE(std::filesystem::exists(database.Server().Folder() / ".s.PGSQL.5432"));
  // The server runs as its own user, never as root.
  struct stat folder {};
  ASSERT_EQ(stat(database.Server().SocketFolder().c_str(), &folder), 0);
  if (geteuid() == 0) {
    EXPECT_EQ(folder.st_uid, getpwnam("postgres")->pw_uid);
  }
  EXPECT_EQ(database.Query("SELECT current_setting('data_directory') LIKE '%/data'"), "t\n");
  database.Query("CREATE TABLE t (n int); INSERT INTO t VALUES (1), (2)");
  EXPECT_EQ(database.Query("SELECT sum(n) FROM t"), "3\n");
}

TEST(PostgresServerTest, StandbyFollowsThePrimaryAndTakesWritesOncePromoted) {
  PostgresServer primary = PostgresServer::Create();
  PostgresServer standby = primary.CreateStandby();
  primary.Query("postgres", "CREATE TABLE t (n int); INSERT INTO t VALUES (7)");
  // Streaming replication is asynchronous here: wait until the standby replays it.
  std::string rows;
  for (int i = 0; i < 500 && rows != "7\n"; ++i) {
    try {
      rows = standby.Query("postgres", "SELECT n FROM t");
    } catch (const std::runtime_error&) {
      // The table has not reached the standby yet.
    }
  }
  ASSERT_EQ(rows, "7\n");
  EXPECT_THROW(standby.Query("postgres", "INSERT INTO t VALUES (8)"), std::runtime_error);

  const pid_t primary_pid = primary.Pid();
  primary.Stop(ServerStop::Immediate);
  EXPECT_FALSE(primary.Running());
  EXPECT_TRUE(ProcessEnded(primary_pid));
  standby.Promote();
  standby.Query("postgres", "INSERT INTO t VALUES (8)");
  EXPECT_EQ(standby.Query("postgres", "SELECT n FROM t ORDER BY n"), "7\n8\n");
}

}  // namespace
}  // namespace velmarik::testing
