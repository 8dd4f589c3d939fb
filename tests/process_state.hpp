// Whether a process has ended, for the tests that check that no helper process of
// the program outlives it. Shared by the unit and the end-to-end tests.
#pragma once

#include <sys/types.h>

#include <fstream>
#include <string>

namespace velmarik::testing {

// True when the process has ended: gone, or a zombie waiting for its parent.
inline bool ProcessEnded(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  if (!stat) return true;
  std::string line;
  std::getline(stat, line);
  const auto close_paren = line.rfind(')');
  return close_paren == std::string::npos || line.substr(close_paren + 2, 1) == "Z";
}

}  // namespace velmarik::testing
