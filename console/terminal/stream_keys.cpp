/*
 * Turns bytes read in blocks from a descriptor into single keys, refilling the buffer only once it
 * is used up.
 */
#include "console/terminal/stream_keys.hpp"

#include <unistd.h>

#include <cerrno>

#include "console/host/signals.hpp"
#include "console/host/wait.hpp"
#include "console/program_stop.hpp"

namespace velmarik {

std::vector<Key> StreamKeys::ReadNewKeys(std::size_t max) {
  if (max == 0) return {};
  for (;;) {
    while (next_ < size_) {
      std::uint8_t byte = buffer_[next_++];
      // The line feed of a CR LF pair belongs to the Enter that the CR gave.
      if (byte == '\n' && after_carriage_return_) {
        // Cleared after one line feed, so CR LF LF gives two Enters. The flag is a member because
        // a pair may be split across two calls or two refills.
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
    Service();
    switch (WaitForDescriptor(descriptor_, Readiness::Readable, -1)) {
      case WaitResult::Woken:
      case WaitResult::TimedOut:
        // Going round again runs Service, so a signal behind the wake is acted on before the next
        // wait.
        continue;
      case WaitResult::Failed:
        return false;
      case WaitResult::Ready:
        break;
    }
    ssize_t got = read(descriptor_, buffer_, sizeof buffer_);
    if (got < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (got <= 0) return false;
    size_ = static_cast<std::size_t>(got);
    next_ = 0;
    return true;
  }
}

void StreamKeys::Service() {
  if (display_ != nullptr) {
    display_->Service();
  } else {
    CheckStopRequest();
  }
}

}  // namespace velmarik
