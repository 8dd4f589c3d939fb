/*
 * Repeats write until the terminal has taken all the bytes, and remembers a hard failure so that
 * later calls return at once.
 */
#include "console/terminal/terminal_output.hpp"

#include <poll.h>
#include <unistd.h>

#include <cerrno>

#include "console/host/held_terminal.hpp"

namespace velmarik {

void TerminalOutput::Write(std::string_view bytes) {
  if (HeldTerminalSuspended()) return;
  while (!bytes.empty() && !gone_) {
    ssize_t written = write(descriptor_, bytes.data(), bytes.size());
    if (written < 0 && errno == EINTR) continue;
    if (written < 0 && errno == EAGAIN) {
      pollfd wait{descriptor_, POLLOUT, 0};
      poll(&wait, 1, 100);
      continue;
    }
    // Zero counts as failure too, or the loop would spin without progress.
    if (written <= 0) {
      gone_ = true;
      return;
    }
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
}

}  // namespace velmarik
