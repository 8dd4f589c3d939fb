// ReplicatedServers: a primary and a streaming standby of the tests' own, each in its
// own scratch folder on its own Unix socket, as a department runs them for failover.
// The primary replicates synchronously (synchronous_standby_names): a COMMIT returns
// only once the standby has the transaction on its disk, so a citation whose ADD has
// returned survives the loss of the primary. The standby carries no such setting, so
// that once promoted, with no standby of its own, its commits do not wait forever.
//
// Failures throw std::runtime_error, as PostgresServer's do.
#pragma once

#include <string>

#include "tests/support/postgres_server.hpp"

namespace velmarik::testing {

class ReplicatedServers {
 public:
  // Makes the primary and the standby and waits until the standby is synchronous.
  ReplicatedServers();

  PostgresServer& Primary() { return primary_; }
  PostgresServer& Standby() { return standby_; }

  // A URI to `database` that names both hosts, the primary first, with
  // target_session_attrs=read-write, so that libpq takes whichever takes writes;
  // `more` is appended to the query ("&connect_timeout=3"), then "#TABLE" when
  // `table` is not empty.
  std::string Uri(const std::string& database, const std::string& table = "", const std::string& more = "") const;

  // The primary stopped as a crashed machine stops (-m immediate), then the standby
  // promoted; returns once the new primary takes writes.
  void FailOver();

 private:
  PostgresServer primary_;
  PostgresServer standby_;
};

}  // namespace velmarik::testing
