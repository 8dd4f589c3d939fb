// The program's signal dispositions, all of them set in this file, and those of
// the programs it starts:
// - SIGTERM, SIGHUP and the other signals that would end the program from outside
//   (SIGINT, SIGQUIT, SIGUSR1, SIGALRM ...) end it cleanly; SIGWINCH asks for a
//   redraw. The handlers only note the signal and wake the program's one wait
//   (console/host/wait.hpp); the waiters check the notes and end the program by
//   unwinding.
// - Job control from outside (SIGTSTP, SIGTTIN, SIGTTOU) gives the terminal back and
//   stops; SIGCONT takes it again and asks for a repaint.
// - SIGPIPE and SIGXFSZ are ignored, so that a write to a reader that went away or
//   past the file-size limit fails with its error, which the program reports.
// - A fault (SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT) gives the terminal back, then
//   the action from before ends the program.
// - While the command interpreter runs, SIGINT and SIGQUIT are ignored and SIGCHLD
//   wakes the wait; SIGRTMIN is the tick of the wait for the append lock.
// - Every program the program starts begins with every signal at its default action
//   and none blocked.
#pragma once

#include <signal.h>
#include <spawn.h>
#include <sys/types.h>

#include <functional>
#include <thread>

namespace velmarik {

// Sets the program's dispositions for the whole run, before anything else, the
// handlers of faults among them: they give the terminal back (ReleaseHeldTerminal),
// then let the action from before end the program as it would have.
void InstallSignalHandlers();
// True once a stop signal has arrived.
bool StopRequested();
// How long after an ending signal the program still waits for an output that takes
// nothing (a terminal whose other side stopped reading) before it drops the rest:
// the modes are given back and the program ends all the same, within a second.
inline constexpr int kEndingGraceMs = 500;
// The milliseconds a wait for output may still take: -1 (no limit) while no stop
// signal has come, then what is left of kEndingGraceMs after the first one, 0 once
// that has passed.
int EndingWaitLimitMs();
// True once after each SIGWINCH; the call clears it.
bool TakeResizeRequest();
// True once after a continue (SIGCONT) that took the terminal again; the call
// clears it.
bool TakeContinueRequest();
// Stops the program (SignalStop) when a stop signal has arrived.
void CheckStopRequest();

// Ignores SIGPIPE and SIGXFSZ, so that a pipe whose reader has gone and a write past
// the file-size limit come back as errors of the write. InstallSignalHandlers does
// it at start-up; code that uses the file and printer pieces without the program
// (the tests) calls it once itself.
void IgnoreWriteSignals();

// The signal of the program's timers, or 0 when it cannot be had. Its handler does
// nothing and restarts no call, so each tick ends a blocked wait with EINTR and the
// waiter can look at its clock and at the stop signals; a tick that comes late
// harms nothing.
int TimerTickSignal();

// While it lives, the keyboard's interrupt keys (SIGINT, SIGQUIT) belong to the
// command interpreter: the program ignores them, as a caller of a shell does.
class InterruptKeysIgnored {
 public:
  InterruptKeysIgnored();
  ~InterruptKeysIgnored();
  InterruptKeysIgnored(const InterruptKeysIgnored&) = delete;
  InterruptKeysIgnored& operator=(const InterruptKeysIgnored&) = delete;

 private:
  struct sigaction saved_int_ {};
  struct sigaction saved_quit_ {};
};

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

// Starts `work` on a thread that takes no signal, so that every signal goes to the
// program's own thread and wakes its wait: the thread is made with all of them
// blocked, and the mask is put back at once. A thread that is not joinable where
// none can be had.
std::thread StartThreadTakingNoSignal(std::function<void()> work);

}  // namespace velmarik
