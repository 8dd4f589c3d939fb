/*
 * One mutex and one condition variable serve both directions: a filled job_ wakes the thread, an
 * emptied one wakes whoever waits to give, await or end.
 */
#include "console/host/job_thread.hpp"

#include <utility>

#include "console/host/signals.hpp"

namespace velmarik {

JobThread::JobThread() : thread_(StartThreadTakingNoSignal([this] { DoGivenJobs(); })) {}

JobThread::~JobThread() {
  if (!thread_.joinable()) return;
  {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [this] { return !job_; });
    ending_ = true;
  }
  changed_.notify_all();
  thread_.join();
}

bool JobThread::Give(std::function<void()> job) {
  if (!thread_.joinable()) return false;
  {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [this] { return !job_; });
    job_ = std::move(job);
  }
  changed_.notify_all();
  return true;
}

void JobThread::Await() {
  std::unique_lock<std::mutex> lock(mutex_);
  changed_.wait(lock, [this] { return !job_; });
}

void JobThread::DoGivenJobs() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    changed_.wait(lock, [this] { return job_ || ending_; });
    // Reached with no job only when ending_ is set; a job in hand is done first.
    if (!job_) return;
    lock.unlock();
    // Runs unlocked with job_ still filled, which keeps Give from replacing it and Await from
    // returning early.
    job_();
    lock.lock();
    job_ = nullptr;
    changed_.notify_all();
  }
}

}  // namespace velmarik
