// BackgroundWriter: the writes of a printer that is a regular file, made on a thread
// of its own, so that a long report to a file is put together while the system
// copies the block before into the file. One block is in hand at a time and the
// blocks reach the file in their order. A write that fails stops the program at the
// next block handed over or at the wait at the end of a job, with the error that
// stopped it; the bytes it wrote stay written, and no block after it is written. The
// thread is a JobThread, which takes no signal.
#pragma once

#include <chrono>
#include <cstddef>
#include <exception>
#include <string>

#include "console/host/job_thread.hpp"

namespace velmarik {

class BackgroundWriter {
 public:
  // Writes to `fd` (which stays the caller's) as WriteToPrinter does, with its time
  // limit; blocks are of about `block_size` bytes, for which room is kept. Its
  // thread, when it ends, waits for the block in hand, whatever becomes of it.
  BackgroundWriter(int fd, std::chrono::milliseconds time_limit, std::size_t block_size);

  // The next block, which the caller adds to; Hand hands it over (when it holds any
  // bytes) once the block before is in the file. A failure of that one stops the
  // program instead, and the next block is dropped.
  std::string& NextBlock() { return next_; }
  // False where no thread could be had; such a writer is not to be used.
  bool Running() const { return thread_.Running(); }
  void Hand();
  // Waits until the block in hand is in the file; a failure of its write stops the
  // program here (once).
  void Wait();

 private:
  // Waits for the thread to be done with its block; returns its failure, if any,
  // which is then cleared.
  std::exception_ptr WaitForBlock();

  const int fd_;
  const std::chrono::milliseconds time_limit_;
  // The block being written, and the one the caller fills, swapped at each hand-over.
  std::string in_hand_;
  std::string next_;
  // The failure of the last block's write, set by the thread and read after it.
  std::exception_ptr failure_;
  JobThread thread_;  // last: it ends before the blocks it writes
};

}  // namespace velmarik
