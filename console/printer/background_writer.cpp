#include "console/printer/background_writer.hpp"

#include <utility>

#include "console/host/signals.hpp"
#include "console/printer/printer_destination.hpp"

namespace velmarik {

BackgroundWriter::BackgroundWriter(int fd, std::chrono::milliseconds time_limit, std::size_t block_size)
    : fd_(fd), time_limit_(time_limit) {
  // A block ends at the first hand-over past its size: room for the size and for one
  // large write of the channel more, so that neither block grows while in use.
  in_hand_.reserve(block_size + block_size / 2);
  next_.reserve(block_size + block_size / 2);
  // The thread takes no signal, so that the program's own thread gets them all, as
  // it would without it.
  thread_ = StartThreadTakingNoSignal([this] { Run(); });
}

BackgroundWriter::~BackgroundWriter() {
  if (!thread_.joinable()) return;
  WaitForBlock();
  {
    std::lock_guard lock(mutex_);
    ending_ = true;
  }
  changed_.notify_all();
  thread_.join();
}

std::string& BackgroundWriter::NextBlock() { return next_; }

void BackgroundWriter::Hand() {
  if (std::exception_ptr failure = WaitForBlock()) {
    // Nothing after a failed write goes to the file, where it would follow a gap.
    next_.clear();
    std::rethrow_exception(failure);
  }
  if (next_.empty()) return;
  {
    std::lock_guard lock(mutex_);
    in_hand_.swap(next_);
    next_.clear();
    busy_ = true;
  }
  changed_.notify_all();
}

void BackgroundWriter::Wait() {
  if (std::exception_ptr failure = WaitForBlock()) std::rethrow_exception(failure);
}

std::exception_ptr BackgroundWriter::WaitForBlock() {
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [this] { return !busy_; });
  return std::exchange(failure_, nullptr);
}

void BackgroundWriter::Run() {
  std::unique_lock lock(mutex_);
  for (;;) {
    changed_.wait(lock, [this] { return busy_ || ending_; });
    if (!busy_) return;
    // After a failure nothing more is written: the program is stopping with it.
    if (!failure_) {
      lock.unlock();
      std::exception_ptr failure;
      try {
        WriteToPrinter(fd_, reinterpret_cast<const std::uint8_t*>(in_hand_.data()), in_hand_.size(),
                       time_limit_);
      } catch (...) {
        failure = std::current_exception();
      }
      lock.lock();
      failure_ = failure;
    }
    busy_ = false;
    changed_.notify_all();
  }
}

}  // namespace velmarik
