/*
 * Opens, reads and writes descriptors so that a call cut short by a signal is made again instead
 * of counting as a failure. The positioned reads and writes share one loop, Whole, which hands
 * each call the count moved so far. WriteWholeWithin keeps a loop of its own, since it limits its
 * waiting and reports nothing back.
 */
#include "console/host/retrying_io.hpp"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>

namespace velmarik {

int OpenRetrying(const char* path, int flags, mode_t mode) {
  int fd;
  do {
    fd = open(path, flags | O_CLOEXEC, mode);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0 || fd > STDERR_FILENO) return fd;
  // Takes the lowest free number from 3 up; when none is free the result is -1 and the file is
  // closed below.
  const int moved = fcntl(fd, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
  // close may change errno, which must still tell why fcntl failed.
  const int error = errno;
  close(fd);
  errno = error;
  return moved;
}

void WriteWholeWithin(int fd, const void* bytes, std::size_t size, int patience_ms) {
  constexpr int kWaitMs = 100;
  const auto* at = static_cast<const char*>(bytes);
  // Rounds down: below 100 ms no wait is left, so the first EAGAIN ends the write.
  int waits_left = patience_ms / kWaitMs;
  while (size > 0) {
    const ssize_t written = write(fd, at, size);
    if (written < 0 && errno == EINTR) continue;
    if (written < 0 && errno == EAGAIN && waits_left-- > 0) {
      pollfd room{fd, POLLOUT, 0};
      if (poll(&room, 1, kWaitMs) > 0) continue;
      return;
    }
    if (written <= 0) return;
    at += written;
    size -= static_cast<std::size_t>(written);
  }
}

namespace {

// Repeats `transfer(done)`, which moves bytes from `done` on and returns what the call
// returned, until `size` bytes are moved, a call moves none, or one fails.
template <typename Transfer>
std::size_t Whole(std::size_t size, int& error, Transfer transfer) {
  std::size_t done = 0;
  error = 0;
  while (done < size) {
    const ssize_t moved = transfer(done);
    if (moved < 0 && errno == EINTR) continue;
    if (moved < 0) error = errno;
    if (moved <= 0) break;  // a failure, the end of the file, or no room
    done += static_cast<std::size_t>(moved);
  }
  return done;
}

}  // namespace

std::size_t PreadWhole(int fd, void* bytes, std::size_t size, off_t offset, int& error) {
  auto* at = static_cast<char*>(bytes);
  return Whole(size, error, [&](std::size_t done) {
    // With 300 of 1000 bytes read from offset 4096, the next call asks for 700 at 4396.
    return pread(fd, at + done, size - done, offset + static_cast<off_t>(done));
  });
}

std::size_t PwriteWhole(int fd, const void* bytes, std::size_t size, off_t offset, int& error) {
  const auto* at = static_cast<const char*>(bytes);
  return Whole(size, error, [&](std::size_t done) {
    return pwrite(fd, at + done, size - done, offset + static_cast<off_t>(done));
  });
}

}  // namespace velmarik
