/*
 * Probes the terminal's foreground group with signal 0 and takes over only when none of its
 * processes is left.
 */
#include "console/terminal/terminal_foreground.hpp"

#include <signal.h>
#include <unistd.h>

#include <cerrno>

namespace velmarik {

void ReclaimTerminalForeground(int descriptor) {
  const pid_t foreground = tcgetpgrp(descriptor);
  if (foreground < 0 || foreground == getpgrp()) return;
  // EPERM also proves a living group, so only ESRCH goes on; kill(0, 0) would test the caller's
  // own group.
  if (foreground > 0 && (kill(-foreground, 0) == 0 || errno != ESRCH)) return;
  // From the background, tcsetpgrp would stop the program with SIGTTOU.
  sigset_t stop_output;
  sigemptyset(&stop_output);
  sigaddset(&stop_output, SIGTTOU);
  sigset_t saved;
  sigprocmask(SIG_BLOCK, &stop_output, &saved);
  tcsetpgrp(descriptor, getpgrp());
  sigprocmask(SIG_SETMASK, &saved, nullptr);
}

}  // namespace velmarik
