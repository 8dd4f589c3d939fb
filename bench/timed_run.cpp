/*
 * Spawns a program with its standard streams redirected to files and measures the wall time from
 * just before the spawn until the child is reaped. StartTimed turns a TimedRun into file actions,
 * argument words and an environment, and hands back the pid and start time in a StartedRun.
 * FinishTimed needs that value to wait for the child and fill in the result. Runs share no record
 * here, so several may overlap, each finished once.
 */
#include "bench/timed_run.hpp"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>

extern char** environ;

namespace velmarik::bench {
namespace {

double NowMilliseconds() {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// The bench's environment with the run's entries added or replaced.
std::vector<std::string> Environment(const std::map<std::string, std::string>& changes) {
  std::vector<std::string> entries;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const char* equals = std::strchr(*entry, '=');
    // An inherited entry whose name is in `changes` is dropped, so the name occurs once in the
    // result: with TERM=dumb in `changes`, TERM=xterm goes and TERM=dumb is appended below.
    if (equals != nullptr && changes.count(std::string(*entry, static_cast<std::size_t>(equals - *entry))) != 0) continue;
    entries.emplace_back(*entry);
  }
  for (const auto& [name, value] : changes) entries.push_back(name + "=" + value);
  return entries;
}

}  // namespace

StartedRun StartTimed(const TimedRun& run) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, run.stdin_file.c_str(), O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, run.stdout_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&actions, 2, run.stderr_file.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
  // File actions run in the order added, so relative stream paths are opened from the bench's
  // directory, before this change. A relative program path is looked up after it.
  posix_spawn_file_actions_addchdir_np(&actions, run.directory.c_str());
  // A session of its own: no controlling terminal, as a program run from a script.
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID);

  std::vector<std::string> arguments = run.arguments;
  if (!run.peak_memory_file.empty()) {
    arguments.insert(arguments.begin(), {"/usr/bin/time", "-f", "%M", "-o", run.peak_memory_file});
  }
  std::vector<char*> argv;
  // These pointers borrow the strings' own buffers, so `arguments` must not change or go away
  // before the spawn.
  for (std::string& word : arguments) argv.push_back(word.data());
  argv.push_back(nullptr);
  std::vector<std::string> environment = Environment(run.environment);
  std::vector<char*> envp;
  for (std::string& entry : environment) envp.push_back(entry.data());
  envp.push_back(nullptr);

  StartedRun started;
  started.peak_memory_file = run.peak_memory_file;
  started.start_milliseconds = NowMilliseconds();
  pid_t pid = -1;
  // On failure the pid stays -1, which makes FinishTimed return at once with status -1.
  if (posix_spawn(&pid, argv[0], &actions, &attributes, argv.data(), envp.data()) == 0) started.pid = pid;
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  return started;
}

TimedResult FinishTimed(const StartedRun& started) {
  TimedResult result;
  if (started.pid < 0) return result;
  int status = 0;
  while (waitpid(started.pid, &status, 0) < 0 && errno == EINTR) {
  }
  result.milliseconds = NowMilliseconds() - started.start_milliseconds;
  // An exit with 3 gives 3; a death by signal 9 gives 137.
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  if (!started.peak_memory_file.empty()) {
    std::ifstream peak(started.peak_memory_file);
    // GNU time's last line is the figure; a killed child adds a line before it.
    for (std::string line; std::getline(peak, line);) result.peak_kilobytes = std::atol(line.c_str());
  }
  return result;
}

TimedResult RunTimed(const TimedRun& run) { return FinishTimed(StartTimed(run)); }

}  // namespace velmarik::bench
