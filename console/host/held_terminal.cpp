#include "console/host/held_terminal.hpp"

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstring>

#include "console/host/retrying_io.hpp"

namespace velmarik {

namespace {

// The published terminal, in storage a signal handler can read while the program
// runs on: fixed buffers, filled only while the job-control signals are blocked.
struct PublishedTerminal {
  volatile sig_atomic_t held = 0;
  volatile sig_atomic_t suspended = 0;
  int descriptor = -1;
  termios found{};
  termios raw{};
  char give_back[1024];
  std::size_t give_back_size = 0;
  char take_back[1024];
  std::size_t take_back_size = 0;
};
PublishedTerminal g_published;

// How long a handler waits in all for a terminal that takes nothing.
constexpr int kHandlerPatienceMs = 1000;

constexpr int kJobControlSignals[] = {SIGTSTP, SIGTTIN, SIGTTOU, SIGCONT};

// Blocks the job-control signals while it lives, so their handlers never see the
// published terminal half written. Faults cannot be blocked; their handler goes by
// `held`, which is set last.
class JobControlBlocked {
 public:
  JobControlBlocked() {
    sigset_t blocked;
    sigemptyset(&blocked);
    for (int signal_number : kJobControlSignals) sigaddset(&blocked, signal_number);
    sigprocmask(SIG_BLOCK, &blocked, &saved_);
  }
  ~JobControlBlocked() { sigprocmask(SIG_SETMASK, &saved_, nullptr); }
  JobControlBlocked(const JobControlBlocked&) = delete;
  JobControlBlocked& operator=(const JobControlBlocked&) = delete;

 private:
  sigset_t saved_;
};

std::size_t CopyInto(char* buffer, std::size_t room, std::string_view bytes) {
  const std::size_t size = std::min(bytes.size(), room);
  std::memcpy(buffer, bytes.data(), size);
  return size;
}

// Whether the program's process group has the terminal now.
bool InForeground(int descriptor) { return tcgetpgrp(descriptor) == getpgrp(); }

}  // namespace

void PublishHeldTerminal(int descriptor, const termios& found, const termios& raw, std::string_view give_back,
                         std::string_view take_back) {
  JobControlBlocked blocked;
  g_published.held = 0;
  g_published.descriptor = descriptor;
  g_published.found = found;
  g_published.raw = raw;
  g_published.give_back_size = CopyInto(g_published.give_back, sizeof g_published.give_back, give_back);
  g_published.take_back_size = CopyInto(g_published.take_back, sizeof g_published.take_back, take_back);
  g_published.held = 1;
}

void WithdrawHeldTerminal() {
  JobControlBlocked blocked;
  g_published.held = 0;
  g_published.suspended = 0;
}

void GiveBackHeldTerminal() {
  if (g_published.held == 0 || g_published.suspended != 0) return;
  g_published.suspended = 1;
  const int descriptor = g_published.descriptor;
  if (!InForeground(descriptor)) return;
  const int saved = errno;
  // The terminal's descriptor does not block: a terminal that takes nothing is
  // waited for at most a second in all, so that a handler never hangs on it.
  WriteWholeWithin(descriptor, g_published.give_back, g_published.give_back_size, kHandlerPatienceMs);
  tcsetattr(descriptor, TCSANOW, &g_published.found);
  errno = saved;
}

bool TakeBackHeldTerminal() {
  if (g_published.held == 0) return false;
  const int descriptor = g_published.descriptor;
  if (!InForeground(descriptor)) {
    g_published.suspended = 1;
    return false;
  }
  const int saved = errno;
  tcsetattr(descriptor, TCSANOW, &g_published.raw);
  WriteWholeWithin(descriptor, g_published.take_back, g_published.take_back_size, kHandlerPatienceMs);
  errno = saved;
  g_published.suspended = 0;
  return true;
}

void ReleaseHeldTerminal() {
  GiveBackHeldTerminal();
  g_published.held = 0;
}

bool HeldTerminalSuspended() { return g_published.suspended != 0; }

}  // namespace velmarik
