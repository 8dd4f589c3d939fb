// The program's job thread: jobs done one at a time in the order given, each give
// waiting for the job before, Await waiting for the one in hand, the thread's end
// waiting for it too, and no signal taken on the thread.
#include "console/host/job_thread.hpp"

#include <signal.h>

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <thread>
#include <vector>

namespace velmarik {
namespace {

using namespace std::chrono_literals;

TEST(JobThreadTest, DoesItsJobsOneAtATimeInTheirOrder) {
  std::vector<int> done;
  {
    JobThread thread;
    ASSERT_TRUE(thread.Running());
    for (int job = 0; job < 50; ++job) {
      // A slow job now and then: the next give waits for it, and nothing overlaps.
      ASSERT_TRUE(thread.Give([&done, job] {
        if (job % 10 == 0) std::this_thread::sleep_for(2ms);
        done.push_back(job);
      }));
    }
    thread.Await();
    ASSERT_EQ(done.size(), 50U);
    for (int job = 0; job < 50; ++job) EXPECT_EQ(done[job], job);
    // The last job is still in hand when the thread ends: the end waits for it.
    ASSERT_TRUE(thread.Give([&done] {
      std::this_thread::sleep_for(20ms);
      done.push_back(50);
    }));
  }
  EXPECT_EQ(done.size(), 51U);
}

TEST(JobThreadTest, ItsJobsRunWithEverySignalBlocked) {
  sigset_t mask;
  sigemptyset(&mask);
  JobThread thread;
  ASSERT_TRUE(thread.Give([&mask] { pthread_sigmask(SIG_BLOCK, nullptr, &mask); }));
  thread.Await();
  for (int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGTSTP, SIGCONT, SIGWINCH, SIGCHLD, SIGPIPE, SIGUSR1}) {
    EXPECT_EQ(sigismember(&mask, signal), 1) << signal;
  }
  // The giver's own mask is as it was.
  sigset_t own;
  pthread_sigmask(SIG_BLOCK, nullptr, &own);
  EXPECT_EQ(sigismember(&own, SIGTERM), 0);
}

}  // namespace
}  // namespace velmarik
