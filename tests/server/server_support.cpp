/*
 * Runs the program without a terminal, its input and output redirected to files in a scratch
 * directory. NamedRun writes the input file and derives the other file names from the same stem;
 * RunProgram starts that run, waits, and reads the results back by that stem. A second run under
 * the same name in the same directory therefore writes to the same files. AddKeys and
 * ServerOptions prepare typed keys and launch options.
 */
#include "server_support.hpp"

#include <gtest/gtest.h>

namespace velmarik::e2e {

RedirectedRun NamedRun(const ScratchDirectory& directory, const std::vector<std::string>& arguments,
                       const std::string& input, const std::string& name) {
  directory.WriteFile(name + ".in", input);
  RedirectedRun run;
  run.working_directory = directory.Path().string();
  run.arguments = arguments;
  run.stdin_file = (directory / (name + ".in")).string();
  run.stdout_file = (directory / (name + ".out")).string();
  run.stderr_file = (directory / (name + ".err")).string();
  return run;
}

RunOutcome RunProgram(const ScratchDirectory& directory, const std::vector<std::string>& arguments,
                      const std::string& input, const std::string& name,
                      const std::map<std::string, std::string>& environment) {
  RedirectedRun run = NamedRun(directory, arguments, input, name);
  run.environment = environment;
  // Set after the copy, so this path replaces a VELMARIK_PRINTER passed by the caller.
  run.environment["VELMARIK_PRINTER"] = (directory / "printer.out").string();
  RedirectedProgram program;
  RunOutcome outcome;
  if (!program.Start(run)) return outcome;
  // Without a status after 120 seconds the outcome keeps -1, as after a failed start.
  outcome.status = program.Wait(std::chrono::seconds(120)).value_or(-1);
  outcome.out = directory.ReadFile(name + ".out");
  outcome.err = directory.ReadFile(name + ".err");
  return outcome;
}

std::string AddKeys(int first, int count, const std::string& tag) {
  std::string keys = "\n1\n";
  // With count 2 the first citation ends in "n" and the second, the last, in "y".
  for (int i = 0; i < count; ++i) keys += FormLines(DistinctCitation(first + i, tag), i + 1 == count ? "y" : "n");
  return keys + "7\n";
}

LaunchOptions ServerOptions(const ProgramSession& session, const std::string& uri) {
  LaunchOptions options = session.Options();
  options.arguments = {uri};
  options.stderr_file = (session.directory / "stderr").string();
  return options;
}

}  // namespace velmarik::e2e
