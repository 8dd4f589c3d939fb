#include "console/host/retrying_io.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace velmarik {

int OpenRetrying(const char* path, int flags, mode_t mode) {
  int fd;
  do {
    fd = open(path, flags | O_CLOEXEC, mode);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0 || fd > STDERR_FILENO) return fd;
  const int moved = fcntl(fd, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
  const int error = errno;
  close(fd);
  errno = error;
  return moved;
}

std::size_t PreadWhole(int fd, void* bytes, std::size_t size, off_t offset, int& error) {
  auto* at = static_cast<char*>(bytes);
  std::size_t done = 0;
  error = 0;
  while (done < size) {
    const ssize_t got = pread(fd, at + done, size - done, offset + static_cast<off_t>(done));
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) error = errno;
    if (got <= 0) break;  // a failure, or the end of the file
    done += static_cast<std::size_t>(got);
  }
  return done;
}

std::size_t PwriteWhole(int fd, const void* bytes, std::size_t size, off_t offset, int& error) {
  const auto* at = static_cast<const char*>(bytes);
  std::size_t done = 0;
  error = 0;
  while (done < size) {
    const ssize_t put = pwrite(fd, at + done, size - done, offset + static_cast<off_t>(done));
    if (put < 0 && errno == EINTR) continue;
    if (put < 0) error = errno;
    if (put <= 0) break;
    done += static_cast<std::size_t>(put);
  }
  return done;
}

}  // namespace velmarik
