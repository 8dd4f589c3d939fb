/*
 * Makes the pair in an order that matters: the standby is cloned from a primary that does not yet
 * wait for one, and only then does the primary become synchronous. Once the constructor has seen
 * that state, Uri joins both hosts into one address and FailOver swaps their roles.
 */
#include "tests/support/replicated_servers.hpp"

#include <chrono>
#include <stdexcept>
#include <thread>

namespace velmarik::testing {

namespace {

// The "host=" value of one server's URI, already encoded for a URI.
std::string EncodedHost(const PostgresServer& server) {
  // Only the host is cut out, so the database named here has no effect on the result.
  const std::string uri = server.Uri("postgres");
  const std::size_t start = uri.find("host=") + 5;
  return uri.substr(start, uri.find('&', start) - start);
}

}  // namespace

ReplicatedServers::ReplicatedServers()
    : primary_(PostgresServer::Create()), standby_(primary_.CreateStandby()) {
  // Set only now: the standby's copy of the settings must not carry it.
  primary_.AddSetting("synchronous_standby_names = '*'");
  primary_.Reload();
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  // No row yet, or a state such as async, differs from "sync\n" and keeps the loop polling.
  while (primary_.Query("postgres", "SELECT sync_state FROM pg_stat_replication") != "sync\n") {
    if (std::chrono::steady_clock::now() > deadline) {
      throw std::runtime_error("the standby in " + standby_.SocketFolder() + " did not become synchronous");
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

std::string ReplicatedServers::Uri(const std::string& database, const std::string& table,
                                   const std::string& more) const {
  std::string uri = primary_.Uri(database);
  // The second host goes in before the '&' that ends the first: host=A&... becomes host=A,B&...
  const std::size_t host_end = uri.find('&', uri.find("host="));
  uri.insert(host_end, "," + EncodedHost(standby_));
  uri += "&target_session_attrs=read-write" + more;
  if (!table.empty()) uri += "#" + table;
  return uri;
}

void ReplicatedServers::FailOver() {
  primary_.Stop(ServerStop::Immediate);
  standby_.Promote();
}

}  // namespace velmarik::testing
