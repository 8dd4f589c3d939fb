// JobThread: a thread of the program's own that does one job at a time, handed to it
// while the program's thread goes on: a block written to a file while the next one is
// put together, rows made while other rows are. Jobs are done in the order they are
// given; a job must catch what it throws and keep its outcome for the giver, who
// reads it after Await. The thread takes no signal, so that every one goes to the
// program's own thread and its one wait. Where no thread can be had, Running is false
// and no job is taken: the giver does the work itself.
#pragma once

#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace velmarik {

class JobThread {
 public:
  JobThread();
  // Waits for the job in hand, if any, and ends the thread.
  ~JobThread();
  JobThread(const JobThread&) = delete;
  JobThread& operator=(const JobThread&) = delete;

  bool Running() const { return thread_.joinable(); }
  // Hands `job` over once the job before is done; false, with nothing handed over,
  // where there is no thread.
  bool Give(std::function<void()> job);
  // Waits until the job handed over is done; at once when none is in hand.
  void Await();

 private:
  void DoGivenJobs();

  std::mutex mutex_;
  std::condition_variable changed_;
  std::function<void()> job_;  // the job in hand, empty once it is done
  bool ending_ = false;
  std::thread thread_;  // last, so that it starts after the members it uses
};

}  // namespace velmarik
