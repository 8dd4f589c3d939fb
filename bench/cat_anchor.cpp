/*
 * Times one run of /bin/cat as a child process, from just before the spawn until its exit has been
 * collected, so process start-up is part of the figure.
 */
#include "bench/cat_anchor.hpp"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>

extern char** environ;

namespace velmarik::bench {

double CatMilliseconds(const std::string& path, const std::string& output) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // Opened in the child only; the caller's own standard output stays as it is.
  posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  char cat[] = "/bin/cat";
  // The argument array needs mutable characters, hence the copy.
  std::string file = path;
  char* arguments[] = {cat, file.data(), nullptr};
  const auto start = std::chrono::steady_clock::now();
  pid_t pid = -1;
  int spawned = posix_spawn(&pid, cat, &actions, nullptr, arguments, environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return -1;
  int status = 0;
  if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1;
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace velmarik::bench
