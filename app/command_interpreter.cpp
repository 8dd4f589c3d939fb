#include "app/command_interpreter.hpp"

#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <optional>
#include <utility>

#include "console/console.hpp"
#include "console/host/host_errors.hpp"
#include "console/host/signals.hpp"
#include "console/host/wait.hpp"
#include "console/program_stop.hpp"

namespace velmarik {

namespace {

const char* NonEmptyVariable(const char* name) {
  const char* value = std::getenv(name);
  return (value != nullptr && *value != '\0') ? value : nullptr;
}

// Lets a stopped interpreter run on: its whole process group when it made one of
// its own (a shell with job control), else the interpreter alone.
void ContinueInterpreter(pid_t child) {
  const pid_t group = getpgid(child);
  if (group > 0 && group != getpgrp()) {
    kill(-group, SIGCONT);
  } else {
    kill(child, SIGCONT);
  }
}

// Waits until the interpreter has ended. An interpreter that stops (`kill -STOP $$`
// typed in it) is continued at once, so the user is back at its prompt rather than
// facing a terminal that nobody reads. A stop signal that arrives meanwhile, also
// one that came just before the wait began, hangs the interpreter up so that the
// program can end cleanly.
void WaitForInterpreter(pid_t child) {
  ChildChangeWake child_wake;
  int child_descriptor = static_cast<int>(syscall(SYS_pidfd_open, child, 0));
  bool hung_up = false;
  for (;;) {
    if (StopRequested() && !hung_up) {
      kill(child, SIGHUP);
      // A stopped interpreter takes its hang-up only once it runs.
      ContinueInterpreter(child);
      hung_up = true;
    }
    int status = 0;
    pid_t changed = waitpid(child, &status, WNOHANG | WUNTRACED);
    if (changed == child && WIFSTOPPED(status)) {
      ContinueInterpreter(child);
      continue;
    }
    if (changed == child || (changed < 0 && errno != EINTR)) break;
    // A stop or the end wakes the wait through SIGCHLD, the end also through the
    // process descriptor; without one the wait looks again every tenth of a second.
    WaitForDescriptor(child_descriptor, Readiness::Readable, child_descriptor >= 0 ? -1 : 100);
  }
  if (child_descriptor >= 0) close(child_descriptor);
}

// The interpreter: COMSPEC, else SHELL, else the system shell.
const char* CommandInterpreterPath() {
  if (const char* comspec = NonEmptyVariable("COMSPEC")) return comspec;
  if (const char* shell = NonEmptyVariable("SHELL")) return shell;
  return "/bin/sh";
}

}  // namespace

void RunCommandInterpreter(Console& console) {
  const char* path = CommandInterpreterPath();
  TerminalControl& terminal = console.Terminal();
  terminal.HandOver();

  pid_t child = -1;
  int spawn_error = 0;
  {
    InterruptKeysIgnored ignored;
    char* argv[] = {const_cast<char*>(path), nullptr};
    spawn_error = SpawnWithDefaultSignals(path, argv, nullptr, ChildGroup::Program, child);

    if (spawn_error == 0) WaitForInterpreter(child);
  }

  const std::optional<std::pair<int, int>> left_at = terminal.TakeBack();
  if (spawn_error != 0) RunTimeError(SpawnErrorNumber(spawn_error));
  CheckStopRequest();

  // The screen takes over the cursor where the interpreter left it.
  TextScreen& screen = console.Screen();
  if (left_at) {
    int row = std::clamp(left_at->first, 1, kScreenRows);
    int column = std::clamp(left_at->second, 1, kScreenColumns);
    screen.PlaceCursor(row, column);
    if (row > screen.ScrollBottom()) screen.NewLineStep();
  }
}

}  // namespace velmarik
