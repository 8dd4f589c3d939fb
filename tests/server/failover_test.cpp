// A primary that replicates synchronously to a streaming standby, and the loss of the
// primary: a URI that names both hosts with target_session_attrs=read-write reaches
// whichever of them takes writes, before the failover and after it.
#include <gtest/gtest.h>

#include <string>

#include "tests/support/postgres_server.hpp"
#include "tests/support/replicated_servers.hpp"

namespace velmarik::testing {
namespace {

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

}  // namespace
}  // namespace velmarik::testing
