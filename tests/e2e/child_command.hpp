// The argument and environment vectors of a program the tests start, made before
// fork so that the child only makes async-signal-safe calls (execve with them).
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace velmarik::e2e {

class ChildCommand {
 public:
  // `program` with `arguments` after its name, and `environment` as NAME=value entries.
  ChildCommand(const std::string& program, const std::vector<std::string>& arguments,
               const std::map<std::string, std::string>& environment);
  // The vectors point into the strings held here: neither copied nor moved.
  ChildCommand(const ChildCommand&) = delete;
  ChildCommand& operator=(const ChildCommand&) = delete;

  // In the child after fork: changes to `working_directory`, limits the size of the
  // files it writes (RLIMIT_FSIZE) when asked, and runs the program; the child ends
  // with 126 when the folder cannot be entered, 127 when the program cannot be run.
  [[noreturn]] void Exec(const std::string& working_directory, std::optional<long> file_size_limit) const;

 private:
  std::vector<std::string> arguments_;
  std::vector<std::string> entries_;
  std::vector<char*> argv_;
  std::vector<char*> envp_;
};

}  // namespace velmarik::e2e
