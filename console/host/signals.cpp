#include "console/host/signals.hpp"

#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <iterator>
#include <system_error>
#include <utility>

#include "console/host/held_terminal.hpp"
#include "console/host/wait.hpp"
#include "console/program_stop.hpp"

extern char** environ;

namespace velmarik {

namespace {

// The first stop signal that arrived, 0 while none has.
volatile sig_atomic_t g_stop_signal = 0;
volatile sig_atomic_t g_resize_requested = 0;
volatile sig_atomic_t g_continued = 0;

// When the first stop signal came (CLOCK_MONOTONIC, which a handler may read).
timespec g_stop_time{};

void OnStopSignal(int signal_number) {
  if (g_stop_signal == 0) {
    clock_gettime(CLOCK_MONOTONIC, &g_stop_time);
    g_stop_signal = signal_number;
  }
  WakeTheWait();
}

void OnResizeSignal(int) {
  g_resize_requested = 1;
  WakeTheWait();
}

void OnChildSignal(int) { WakeTheWait(); }

void OnTimerTick(int) {}

// A stop from outside (kill -TSTP, or SIGTTIN or SIGTTOU for a program in the
// background): the terminal is given back first, then the program stops. SIGSTOP
// rather than the signal itself, which would not stop a process group without a
// parent shell in its session, and whose default action the handler would have to
// put back and take away again.
void OnJobStop(int) {
  const int saved = errno;
  GiveBackHeldTerminal();
  raise(SIGSTOP);
  errno = saved;
}

// A continue (fg, bg, kill -CONT), also after a SIGSTOP that no handler saw: the
// terminal is taken again and the key wait woken to repaint the screen, which
// the shell may have written over.
void OnContinue(int) {
  if (TakeBackHeldTerminal()) {
    g_continued = 1;
    WakeTheWait();
  }
}

// When the program dies of a fault, the terminal still gets its modes back; then
// the action from before takes over, so that the program ends as it would have.
constexpr int kFaultSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
struct sigaction g_previous_fault_actions[std::size(kFaultSignals)];

void OnFault(int signal_number) {
  ReleaseHeldTerminal();
  for (std::size_t i = 0; i < std::size(kFaultSignals); ++i) {
    if (kFaultSignals[i] == signal_number) sigaction(signal_number, &g_previous_fault_actions[i], nullptr);
  }
  raise(signal_number);
}

// Sets one signal's action to `handler`, with no flags and nothing blocked; false
// when the signal cannot have it.
bool SetAction(int signal_number, void (*handler)(int), struct sigaction* saved = nullptr) {
  struct sigaction action {};
  sigemptyset(&action.sa_mask);
  action.sa_handler = handler;
  return sigaction(signal_number, &action, saved) == 0;
}

// Installs the fault handlers once, keeping the actions from before for them.
void InstallFaultHandlers() {
  static const bool installed = [] {
    for (std::size_t i = 0; i < std::size(kFaultSignals); ++i) {
      SetAction(kFaultSignals[i], OnFault, &g_previous_fault_actions[i]);
    }
    return true;
  }();
  (void)installed;
}

}  // namespace

void InstallSignalHandlers() {
  OpenWakePipe();
  struct sigaction action {};
  sigemptyset(&action.sa_mask);
  action.sa_flags = 0;  // no SA_RESTART: a blocking wait returns EINTR and checks the note
  // Every signal whose default would kill the program with the terminal left in raw
  // mode ends it cleanly instead: files closed, terminal given back.
  action.sa_handler = OnStopSignal;
  for (int signal_number : {SIGTERM, SIGHUP, SIGINT, SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM,
                            SIGVTALRM, SIGPROF, SIGPWR, SIGXCPU}) {
    sigaction(signal_number, &action, nullptr);
  }
  action.sa_handler = OnResizeSignal;
  action.sa_flags = SA_RESTART;
  sigaction(SIGWINCH, &action, nullptr);
  // Job control from outside. Ctrl-Z typed at the keyboard sends nothing: the
  // terminal is in raw mode, so it stays an ordinary key. The handlers never run
  // inside one another, so a continue is handled after the stop has returned.
  for (int signal_number : {SIGTSTP, SIGTTIN, SIGTTOU, SIGCONT}) sigaddset(&action.sa_mask, signal_number);
  action.sa_handler = OnJobStop;
  for (int signal_number : {SIGTSTP, SIGTTIN, SIGTTOU}) sigaction(signal_number, &action, nullptr);
  action.sa_handler = OnContinue;
  sigaction(SIGCONT, &action, nullptr);
  IgnoreWriteSignals();
  InstallFaultHandlers();
}

void IgnoreWriteSignals() {
  // A printer command that ends early and a write past the file-size limit come
  // back as errors of the write, which the program reports, instead of killing it.
  SetAction(SIGPIPE, SIG_IGN);
  SetAction(SIGXFSZ, SIG_IGN);
}

int TimerTickSignal() {
  // No SA_RESTART: the tick must end the blocked wait.
  static const bool installed = SetAction(SIGRTMIN, OnTimerTick);
  return installed ? SIGRTMIN : 0;
}

InterruptKeysIgnored::InterruptKeysIgnored() {
  SetAction(SIGINT, SIG_IGN, &saved_int_);
  SetAction(SIGQUIT, SIG_IGN, &saved_quit_);
}

InterruptKeysIgnored::~InterruptKeysIgnored() {
  sigaction(SIGINT, &saved_int_, nullptr);
  sigaction(SIGQUIT, &saved_quit_, nullptr);
}

bool StopRequested() { return g_stop_signal != 0; }

int EndingWaitLimitMs() {
  if (g_stop_signal == 0) return -1;
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  const long long passed_ms =
      (now.tv_sec - g_stop_time.tv_sec) * 1000LL + (now.tv_nsec - g_stop_time.tv_nsec) / 1'000'000LL;
  return static_cast<int>(std::clamp<long long>(kEndingGraceMs - passed_ms, 0, kEndingGraceMs));
}

bool TakeContinueRequest() {
  if (g_continued == 0) return false;
  g_continued = 0;
  return true;
}

bool TakeResizeRequest() {
  if (g_resize_requested == 0) return false;
  g_resize_requested = 0;
  return true;
}

void CheckStopRequest() {
  if (StopRequested()) SignalStop(g_stop_signal);
}

ChildChangeWake::ChildChangeWake() {
  struct sigaction action {};
  sigemptyset(&action.sa_mask);
  // Stops are reported too (no SA_NOCLDSTOP); other calls go on undisturbed.
  action.sa_flags = SA_RESTART;
  action.sa_handler = OnChildSignal;
  sigaction(SIGCHLD, &action, &saved_);
}

ChildChangeWake::~ChildChangeWake() { sigaction(SIGCHLD, &saved_, nullptr); }

int SpawnWithDefaultSignals(const char* path, char* const arguments[],
                            const posix_spawn_file_actions_t* actions, ChildGroup group,
                            pid_t& child) {
  posix_spawnattr_t attributes;
  if (int error = posix_spawnattr_init(&attributes)) return error;
  // Ignored signals would stay ignored across the exec, and blocked ones blocked;
  // caught ones go back to their default anyway.
  sigset_t every_signal;
  sigfillset(&every_signal);
  sigset_t none;
  sigemptyset(&none);
  posix_spawnattr_setsigdefault(&attributes, &every_signal);
  posix_spawnattr_setsigmask(&attributes, &none);
  short flags = POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK;
  if (group == ChildGroup::Own) {
    posix_spawnattr_setpgroup(&attributes, 0);
    flags |= POSIX_SPAWN_SETPGROUP;
  }
  posix_spawnattr_setflags(&attributes, flags);
  const int error = posix_spawn(&child, path, actions, &attributes, arguments, environ);
  posix_spawnattr_destroy(&attributes);
  return error;
}

std::thread StartThreadTakingNoSignal(std::function<void()> work) {
  sigset_t all;
  sigset_t before;
  sigfillset(&all);
  pthread_sigmask(SIG_SETMASK, &all, &before);
  std::thread thread;
  try {
    thread = std::thread(std::move(work));
  } catch (const std::system_error&) {
  }
  pthread_sigmask(SIG_SETMASK, &before, nullptr);
  return thread;
}

}  // namespace velmarik
