#include "console/host/signals.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>

#include "tests/unit/test_support.hpp"

namespace velmarik {
namespace {

using testing::TemporaryDirectory;

// The signals the test process ignores and blocks while a child starts: the
// program's own (SIGPIPE, SIGXFSZ, the interrupt keys while the interpreter runs)
// and some that an ignoring parent could have passed on to the program.
constexpr int kIgnored[] = {SIGPIPE, SIGXFSZ, SIGINT, SIGQUIT, SIGURG, SIGIO, SIGUSR2};
constexpr int kBlocked[] = {SIGUSR1, SIGTERM, SIGCHLD, SIGTSTP};

// Ignores and blocks those signals while it lives.
class ParentSignals {
 public:
  ParentSignals() {
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    for (std::size_t i = 0; i < std::size(kIgnored); ++i) sigaction(kIgnored[i], &ignore, &saved_[i]);
    sigset_t blocked;
    sigemptyset(&blocked);
    for (int signal_number : kBlocked) sigaddset(&blocked, signal_number);
    sigprocmask(SIG_BLOCK, &blocked, &saved_mask_);
  }
  ~ParentSignals() {
    sigprocmask(SIG_SETMASK, &saved_mask_, nullptr);
    for (std::size_t i = 0; i < std::size(kIgnored); ++i) sigaction(kIgnored[i], &saved_[i], nullptr);
  }

 private:
  struct sigaction saved_[std::size(kIgnored)] {};
  sigset_t saved_mask_;
};

// A signal set of /proc/PID/status ("SigIgn:\t0000000000001000"), bit n - 1 for
// signal n.
std::uint64_t StatusMask(const std::string& status, const std::string& field) {
  std::istringstream lines(status);
  std::string line;
  while (std::getline(lines, line)) {
    if (line.rfind(field + ":", 0) == 0) return std::stoull(line.substr(field.size() + 1), nullptr, 16);
  }
  return ~std::uint64_t{0};
}

std::uint64_t MaskOf(const int* signals, std::size_t count) {
  std::uint64_t mask = 0;
  for (std::size_t i = 0; i < count; ++i) mask |= std::uint64_t{1} << (signals[i] - 1);
  return mask;
}

// Both kinds of child start with none of the parent's ignored or blocked signals,
// and in the process group asked for.
TEST(SpawnWithDefaultSignals, ChildStartsWithDefaultSignalsInTheGroupAskedFor) {
  TemporaryDirectory directory;
  for (ChildGroup group : {ChildGroup::Program, ChildGroup::Own}) {
    const std::string output = directory.File("status");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, output.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0600);
    std::string cat = "/bin/cat";
    std::string file = "/proc/self/status";
    char* arguments[] = {cat.data(), file.data(), nullptr};
    pid_t child = -1;
    int error = 0;
    pid_t child_group = -1;
    {
      ParentSignals parent;
      error = SpawnWithDefaultSignals(cat.c_str(), arguments, &actions, group, child);
      if (error == 0) child_group = getpgid(child);
    }
    posix_spawn_file_actions_destroy(&actions);
    ASSERT_EQ(error, 0);
    int wait_status = 0;
    ASSERT_EQ(waitpid(child, &wait_status, 0), child);
    ASSERT_TRUE(WIFEXITED(wait_status) && WEXITSTATUS(wait_status) == 0);

    std::ifstream in(output);
    std::stringstream status;
    status << in.rdbuf();
    const bool own = group == ChildGroup::Own;
    EXPECT_EQ(StatusMask(status.str(), "SigIgn") & MaskOf(kIgnored, std::size(kIgnored)), 0u) << own;
    EXPECT_EQ(StatusMask(status.str(), "SigBlk"), 0u) << own;
    // A child that has already ended may have no group to ask for any more.
    if (child_group > 0) {
      EXPECT_EQ(child_group, own ? child : getpgrp()) << own;
    }
  }
}

TEST(SpawnWithDefaultSignals, ProgramThatCannotBeRunGivesTheSpawnError) {
  std::string path = "/nonexistent/interpreter";
  char* arguments[] = {path.data(), nullptr};
  pid_t child = -1;
  const int error = SpawnWithDefaultSignals(path.c_str(), arguments, nullptr, ChildGroup::Program, child);
  if (error == 0) waitpid(child, nullptr, 0);
  EXPECT_EQ(error, ENOENT);
}

}  // namespace
}  // namespace velmarik
