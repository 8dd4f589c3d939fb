#include "console/signals.hpp"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>

#include "console/program_stop.hpp"

namespace velmarik {

namespace {

// The first stop signal that arrived, 0 while none has.
volatile sig_atomic_t g_stop_signal = 0;
volatile sig_atomic_t g_resize_requested = 0;
int g_wake_pipe[2] = {-1, -1};

void Wake() {
  if (g_wake_pipe[1] >= 0) {
    int saved = errno;
    char byte = 1;
    [[maybe_unused]] ssize_t written = write(g_wake_pipe[1], &byte, 1);
    errno = saved;
  }
}

void OnStopSignal(int signal_number) {
  if (g_stop_signal == 0) g_stop_signal = signal_number;
  Wake();
}

void OnResizeSignal(int) {
  g_resize_requested = 1;
  Wake();
}

void OnChildSignal(int) { Wake(); }

}  // namespace

void InstallSignalHandlers() {
  if (g_wake_pipe[0] < 0 && pipe2(g_wake_pipe, O_CLOEXEC | O_NONBLOCK) != 0) {
    g_wake_pipe[0] = g_wake_pipe[1] = -1;
  }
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
  // A printer command that ends early and a write past the file-size limit come
  // back as errors of the write, which the program reports, instead of killing it.
  action.sa_handler = SIG_IGN;
  sigaction(SIGPIPE, &action, nullptr);
  sigaction(SIGXFSZ, &action, nullptr);
}

int SignalWakeDescriptor() { return g_wake_pipe[0]; }

bool StopRequested() { return g_stop_signal != 0; }

bool TakeResizeRequest() {
  if (g_resize_requested == 0) return false;
  g_resize_requested = 0;
  return true;
}

void DrainSignalWake() {
  if (g_wake_pipe[0] < 0) return;
  char buffer[64];
  while (read(g_wake_pipe[0], buffer, sizeof buffer) > 0) {
  }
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

}  // namespace velmarik
