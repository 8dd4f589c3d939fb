// SIGTERM, SIGHUP and the other signals that would end the program from outside
// (SIGINT, SIGQUIT, SIGUSR1, SIGALRM ...) end it cleanly; SIGWINCH asks for a redraw. The
// handlers only note the signal and wake the key wait through a pipe; the waits
// check the notes and end the program by unwinding. Job control from outside
// (SIGTSTP, SIGTTIN, SIGTTOU) gives the terminal back and stops; SIGCONT takes it
// again and asks for a repaint.
#pragma once

#include <signal.h>
#include <spawn.h>
#include <sys/types.h>

namespace velmarik {

void InstallSignalHandlers();
// A descriptor that becomes readable when a signal has arrived (for poll).
int SignalWakeDescriptor();
// True once a stop signal has arrived.
bool StopRequested();
// True once after each SIGWINCH; the call clears it.
bool TakeResizeRequest();
// True once after a continue (SIGCONT) that took the terminal again; the call
// clears it.
bool TakeContinueRequest();
// Drains the wake pipe after a wake-up.
void DrainSignalWake();
// Stops the program (SignalStop) when a stop signal has arrived.
void CheckStopRequest();

// Ignores SIGPIPE and SIGXFSZ (InstallSignalHandlers does too). A writer that needs
// the write's error rather than the signal calls it before writing, so that it holds
// also where the program's handlers are not installed; it costs two system calls.
void IgnoreWriteSignals();

// While it lives, a child process that stops or ends wakes the waits (SIGCHLD), so
// that the wait for the command interpreter sees it stop.
class ChildChangeWake {
 public:
  ChildChangeWake();
  ~ChildChangeWake();
  ChildChangeWake(const ChildChangeWake&) = delete;
  ChildChangeWake& operator=(const ChildChangeWake&) = delete;

 private:
  struct sigaction saved_ {};
};

// The process group of a program started by SpawnWithDefaultSignals.
enum class ChildGroup {
  Program,  // the program's own, as for the command interpreter, which takes the terminal
  Own,      // a new one, so that the program can end the child with all it started
};

// Starts the program file `path` with `arguments` and the program's environment,
// every signal at its default action and none blocked, whatever the program
// catches, ignores or blocks; `actions` (null for none) sets up its descriptors.
// Returns 0 with the child in `child`, else the error of posix_spawn.
int SpawnWithDefaultSignals(const char* path, char* const arguments[],
                            const posix_spawn_file_actions_t* actions, ChildGroup group,
                            pid_t& child);

}  // namespace velmarik
