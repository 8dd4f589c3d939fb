#include "console/printer/background_writer.hpp"

#include <cstdint>
#include <utility>

#include "console/printer/printer_destination.hpp"

namespace velmarik {

BackgroundWriter::BackgroundWriter(int fd, std::chrono::milliseconds time_limit, std::size_t block_size)
    : fd_(fd), time_limit_(time_limit) {
  // A block ends at the first hand-over past its size: room for the size and for one
  // large write of the channel more, so that neither block grows while in use.
  in_hand_.reserve(block_size + block_size / 2);
  next_.reserve(block_size + block_size / 2);
}

void BackgroundWriter::Hand() {
  if (std::exception_ptr failure = WaitForBlock()) {
    // Nothing after a failed write goes to the file, where it would follow a gap.
    next_.clear();
    std::rethrow_exception(failure);
  }
  if (next_.empty()) return;
  in_hand_.swap(next_);
  next_.clear();
  thread_.Give([this] {
    try {
      WriteToPrinter(fd_, reinterpret_cast<const std::uint8_t*>(in_hand_.data()), in_hand_.size(), time_limit_);
    } catch (...) {
      failure_ = std::current_exception();
    }
  });
}

void BackgroundWriter::Wait() {
  if (std::exception_ptr failure = WaitForBlock()) std::rethrow_exception(failure);
}

std::exception_ptr BackgroundWriter::WaitForBlock() {
  thread_.Await();
  return std::exchange(failure_, nullptr);
}

}  // namespace velmarik
