// The host's calls that a signal may interrupt, each retried until it is done or
// fails for a reason other than EINTR: the program's handlers restart no call, so
// that every wait sees a signal, and these calls are where that is undone. No call
// site writes a loop of its own.
#pragma once

#include <sys/types.h>

#include <cstddef>

namespace velmarik {

// Opens `path` as open(2) does, always with O_CLOEXEC, and never hands out
// descriptors 0, 1 or 2: a file opened while a standard descriptor was closed is
// moved above them, so that no later write to standard output or error lands in it.
// -1 with errno on a failure.
int OpenRetrying(const char* path, int flags, mode_t mode = 0);

// Writes all `size` bytes to a descriptor that does not block, waiting for room a
// tenth of a second at a time and `patience_ms` in all, then giving up; a failed
// write ends it too. Async-signal-safe (write and poll only), so that the signal
// handlers that give the terminal back and take it again use it.
void WriteWholeWithin(int fd, const void* bytes, std::size_t size, int patience_ms);

// The whole transfers return the bytes moved and set `error` to the errno of the
// call that failed, or to 0 when none did.
//
// Reads `size` bytes at `offset`; fewer where the file ends.
std::size_t PreadWhole(int fd, void* bytes, std::size_t size, off_t offset, int& error);
// Writes `size` bytes at `offset`; fewer when a write took nothing (the file system
// takes no more).
std::size_t PwriteWhole(int fd, const void* bytes, std::size_t size, off_t offset, int& error);

}  // namespace velmarik
