#include "console/host/standard_descriptors.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace velmarik {

ClosedStandardDescriptors OpenClosedStandardDescriptors() {
  ClosedStandardDescriptors closed;
  bool* const was_closed[] = {&closed.input, &closed.output, &closed.error};
  for (int descriptor = STDIN_FILENO; descriptor <= STDERR_FILENO; ++descriptor) {
    if (fcntl(descriptor, F_GETFD) != -1 || errno != EBADF) continue;
    *was_closed[descriptor] = true;
    // Inherited by the command interpreter like any standard descriptor: no O_CLOEXEC.
    int opened;
    do {
      opened = open("/dev/null", descriptor == STDIN_FILENO ? O_RDONLY : O_WRONLY);
    } while (opened < 0 && errno == EINTR);
    // Without /dev/null the descriptor stays closed, as it was given.
    if (opened < 0) continue;
    // The lowest free number is this one, as those below it are open; dup2 makes sure.
    if (opened != descriptor) {
      dup2(opened, descriptor);
      close(opened);
    }
  }
  return closed;
}

}  // namespace velmarik
