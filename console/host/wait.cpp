#include "console/host/wait.hpp"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>

namespace velmarik {

namespace {

int g_wake_pipe[2] = {-1, -1};

void DrainWakePipe() {
  char buffer[64];
  while (read(g_wake_pipe[0], buffer, sizeof buffer) > 0) {
  }
}

}  // namespace

void OpenWakePipe() {
  if (g_wake_pipe[0] >= 0) return;
  if (pipe2(g_wake_pipe, O_CLOEXEC | O_NONBLOCK) != 0) g_wake_pipe[0] = g_wake_pipe[1] = -1;
}

void WakeTheWait() {
  if (g_wake_pipe[1] < 0) return;
  const int saved = errno;
  const char byte = 1;
  // A full pipe wakes the wait all the same.
  [[maybe_unused]] ssize_t written = write(g_wake_pipe[1], &byte, 1);
  errno = saved;
}

WaitResult WaitForDescriptor(int descriptor, Readiness readiness, int timeout_ms) {
  // poll leaves out a negative descriptor: the wake pipe before it is made, or no
  // descriptor at all.
  pollfd waits[2] = {{g_wake_pipe[0], POLLIN, 0},
                     {descriptor, static_cast<short>(readiness == Readiness::Readable ? POLLIN : POLLOUT), 0}};
  const int count = poll(waits, 2, timeout_ms);
  if (count < 0) return errno == EINTR ? WaitResult::Woken : WaitResult::Failed;
  // A signal comes first, so that an ending signal is seen even while the
  // descriptor stays ready.
  if ((waits[0].revents & POLLIN) != 0) {
    DrainWakePipe();
    return WaitResult::Woken;
  }
  if (count == 0) return WaitResult::TimedOut;
  if ((waits[1].revents & POLLNVAL) != 0) {
    errno = EBADF;
    return WaitResult::Failed;
  }
  return WaitResult::Ready;
}

WaitResult WaitForWake(int timeout_ms) { return WaitForDescriptor(-1, Readiness::Readable, timeout_ms); }

}  // namespace velmarik
