// Shared pieces of the tests on a server: runs of the program with redirected input
// against a database of the test's own, the typed keys that add citations, and the
// launch of the program on the terminal with a server's URI.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "tests/e2e/program_session.hpp"
#include "tests/e2e/reliability_support.hpp"
#include "tests/support/postgres_server.hpp"

namespace velmarik::e2e {

// What a run without a terminal ended with.
struct RunOutcome {
  int status = -1;
  std::string out;
  std::string err;
};

// A run in `directory` with `arguments` whose standard input is the file name.in,
// written with `input`, and whose output and errors go to name.out and name.err.
RedirectedRun NamedRun(const ScratchDirectory& directory, const std::vector<std::string>& arguments,
                       const std::string& input, const std::string& name);

// Runs the program in `directory` with `arguments`, `input` as its standard input and
// `environment` added to its own, and waits for its end.
RunOutcome RunProgram(const ScratchDirectory& directory, const std::vector<std::string>& arguments,
                      const std::string& input = "", const std::string& name = "run",
                      const std::map<std::string, std::string>& environment = {});

// The keys that pass the introduction, add `count` distinct citations from `first`
// on (their plate state is `tag`) and quit.
std::string AddKeys(int first, int count, const std::string& tag = "SV");

// The session's launch options with the program started on `uri` and its standard
// error in the scratch directory's file "stderr".
LaunchOptions ServerOptions(const ProgramSession& session, const std::string& uri);

}  // namespace velmarik::e2e
