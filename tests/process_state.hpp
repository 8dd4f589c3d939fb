// Whether a process has ended, for the tests that check that no helper process of
// the program outlives it, or is stopped, for the tests of job control, and how a
// child of the test ended. Shared by the unit and the end-to-end tests.
#pragma once

#include <sys/types.h>
#include <sys/wait.h>

#include <cerrno>
#include <fstream>
#include <optional>
#include <string>

namespace velmarik::testing {

// The process's state as the kernel shows it: 'T' while it is stopped, 'S' while it
// waits, 'Z' once it has ended and waits for its parent; 0 when it is gone.
inline char ProcessState(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  if (!stat) return 0;
  std::string line;
  std::getline(stat, line);
  // The state follows the command name, which is in parentheses and may hold blanks.
  const auto close_paren = line.rfind(')');
  return close_paren == std::string::npos || close_paren + 2 >= line.size() ? 0 : line[close_paren + 2];
}

// True when the process has ended: gone, or a zombie waiting for its parent.
inline bool ProcessEnded(pid_t pid) {
  const char state = ProcessState(pid);
  return state == 0 || state == 'Z';
}

// Collects the child `pid` once it has ended (waiting for that when `block`) and gives
// its exit code, or 128 + the signal number when a signal killed it, as a shell shows
// it; nullopt while it still runs.
inline std::optional<int> ReapExitStatus(pid_t pid, bool block) {
  int status = 0;
  pid_t result;
  do {
    result = waitpid(pid, &status, block ? 0 : WNOHANG);
  } while (result < 0 && errno == EINTR);
  if (result != pid) return std::nullopt;
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

}  // namespace velmarik::testing
