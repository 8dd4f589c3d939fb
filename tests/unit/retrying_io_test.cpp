#include "console/host/retrying_io.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

#include "tests/unit/test_support.hpp"

namespace velmarik {
namespace {

// A file opened while the standard descriptors are closed never takes their
// numbers, and no descriptor the program opens reaches a program it starts.
TEST(RetryingIo, AnOpenNeverHandsOutAStandardDescriptor) {
  testing::TemporaryDirectory directory;
  const std::string path = directory.File("file");
  EXPECT_EXIT(
      {
        close(STDIN_FILENO);
        close(STDOUT_FILENO);
        const int fd = OpenRetrying(path.c_str(), O_WRONLY | O_CREAT, 0600);
        const bool above = fd > STDERR_FILENO;
        const bool closes_on_exec = fd >= 0 && (fcntl(fd, F_GETFD) & FD_CLOEXEC) != 0;
        // The numbers it was moved from are free again.
        const bool freed = fcntl(STDIN_FILENO, F_GETFD) == -1 && errno == EBADF;
        _exit(above && closes_on_exec && freed ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
  errno = 0;
  EXPECT_EQ(OpenRetrying((directory.Path() / "missing").c_str(), O_RDONLY), -1);
  EXPECT_EQ(errno, ENOENT);
}

// The whole transfers: bytes moved, and the error of the call that failed.
TEST(RetryingIo, WholeTransfersTellHowFarTheyGotAndWhy) {
  testing::TemporaryDirectory directory;
  const std::string path = directory.File("file");
  const int fd = OpenRetrying(path.c_str(), O_RDWR | O_CREAT, 0600);
  ASSERT_GE(fd, 0);
  int error = -1;
  EXPECT_EQ(PwriteWhole(fd, "abcdef", 6, 2, error), 6u);
  EXPECT_EQ(error, 0);
  char buffer[16] = {};
  // Where the file ends, fewer bytes and no error.
  EXPECT_EQ(PreadWhole(fd, buffer, sizeof buffer, 4, error), 4u);
  EXPECT_EQ(error, 0);
  EXPECT_EQ(std::string(buffer, 4), "cdef");
  close(fd);

  const int read_only = OpenRetrying(path.c_str(), O_RDONLY);
  ASSERT_GE(read_only, 0);
  EXPECT_EQ(PwriteWhole(read_only, "x", 1, 0, error), 0u);
  EXPECT_EQ(error, EBADF);
  close(read_only);
  const int write_only = OpenRetrying(path.c_str(), O_WRONLY);
  ASSERT_GE(write_only, 0);
  EXPECT_EQ(PreadWhole(write_only, buffer, 1, 0, error), 0u);
  EXPECT_EQ(error, EBADF);
  close(write_only);
}

// The signal handlers' write: all of it while the descriptor takes it; with no room,
// it gives up once its patience is spent instead of hanging.
TEST(RetryingIo, AWriteWithinItsPatienceGivesUpOnAFullDescriptor) {
  int ends[2];
  ASSERT_EQ(pipe2(ends, O_CLOEXEC | O_NONBLOCK), 0);
  WriteWholeWithin(ends[1], "give back", 9, 0);
  char buffer[16] = {};
  EXPECT_EQ(read(ends[0], buffer, sizeof buffer), 9);
  EXPECT_EQ(std::string(buffer, 9), "give back");
  const std::string block(65536, 'x');
  std::size_t in_pipe = 0;
  for (ssize_t put; (put = write(ends[1], block.data(), block.size())) > 0;) in_pipe += static_cast<std::size_t>(put);
  WriteWholeWithin(ends[1], "more", 4, 0);
  std::size_t drained = 0;
  std::vector<char> sink(block.size());
  for (ssize_t got; (got = read(ends[0], sink.data(), sink.size())) > 0;) {
    drained += static_cast<std::size_t>(got);
  }
  EXPECT_EQ(drained, in_pipe) << "bytes went into a full pipe";
  close(ends[0]);
  close(ends[1]);
}

}  // namespace
}  // namespace velmarik
