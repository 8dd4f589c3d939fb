#include "console/terminal/stream_keys.hpp"

#include <poll.h>
#include <unistd.h>

#include <cerrno>

#include "console/host/signals.hpp"
#include "console/program_stop.hpp"

namespace velmarik {

std::vector<Key> StreamKeys::ReadNewKeys(std::size_t max) {
  if (max == 0) return {};
  for (;;) {
    while (next_ < size_) {
      std::uint8_t byte = buffer_[next_++];
      // The line feed of a CR LF pair belongs to the Enter that the CR gave.
      if (byte == '\n' && after_carriage_return_) {
        after_carriage_return_ = false;
        continue;
      }
      after_carriage_return_ = byte == '\r';
      if (byte == '\n' || byte == '\r') return {CodeKey(kEnterCode)};
      return {CodeKey(byte)};
    }
    if (!Fill()) RunTimeError(62);
  }
}

bool StreamKeys::Fill() {
  for (;;) {
    CheckStopRequest();
    pollfd waits[2] = {{descriptor_, POLLIN, 0}, {SignalWakeDescriptor(), POLLIN, 0}};
    nfds_t count = waits[1].fd >= 0 ? 2 : 1;
    if (poll(waits, count, -1) < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (count == 2 && (waits[1].revents & POLLIN) != 0) {
      DrainSignalWake();
      continue;
    }
    ssize_t got = read(descriptor_, buffer_, sizeof buffer_);
    if (got < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (got <= 0) return false;
    size_ = static_cast<std::size_t>(got);
    next_ = 0;
    return true;
  }
}

}  // namespace velmarik
