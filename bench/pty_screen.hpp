// A process in its own 80x25 pseudo-terminal whose output feeds the tests' terminal
// emulator (EmulatedScreen), the way a user's terminal would show it. The benchmarks time what the
// program writes, count its bytes and read the emulated screen.
#pragma once

#include <sys/resource.h>
#include <sys/types.h>

#include <chrono>
#include <cstddef>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "tests/support/emulated_screen.hpp"

namespace velmarik::bench {

using Clock = std::chrono::steady_clock;

class PtyScreen {
 public:
  PtyScreen();
  ~PtyScreen();
  PtyScreen(const PtyScreen&) = delete;
  PtyScreen& operator=(const PtyScreen&) = delete;

  // Starts `arguments` (a path and its arguments) in `directory` with the pty as
  // its controlling terminal, standard input and output. With `raw`, the pty is in
  // raw mode from the start, as a program that sets it would have it.
  bool Start(const std::vector<std::string>& arguments, const std::string& directory,
             const std::map<std::string, std::string>& environment, bool raw);
  // Sends bytes as typed keys.
  void Type(const std::string& bytes);
  // Reads what waits, waiting up to `wait` for the first byte; false at end of output.
  bool Pump(std::chrono::milliseconds wait);
  // Pumps until `done` holds or the time runs out.
  bool WaitUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout);
  // Pumps until nothing arrives for `quiet`.
  void WaitQuiet(std::chrono::milliseconds quiet, std::chrono::milliseconds timeout);
  // Pumps until the program has closed the terminal and ended; its exit code.
  int WaitForExit(std::chrono::milliseconds timeout);

  // One row of the emulated screen (1-based) as UTF-8, trailing blanks removed.
  std::string Row(int row) const;
  bool ScreenContains(const std::string& text) const;
  // Keeps the bytes received from now on, for a look at what the program sent.
  void StartRecording() { recording_ = true; recorded_.clear(); }
  const std::string& Recorded() const { return recorded_; }
  // Every byte received so far.
  std::size_t BytesReceived() const { return bytes_received_; }
  // When the last byte arrived.
  Clock::time_point LastByteTime() const { return last_byte_; }
  const rusage& Usage() const { return usage_; }
  // The peak resident memory of the running process since its exec, in kilobytes
  // (VmHWM), or -1 when it cannot be read. The rusage of a forked child also holds
  // the parent's size at the fork, so it does not serve for a small program.
  long PeakMemoryKilobytes() const;
  pid_t Pid() const { return pid_; }

 private:
  int master_fd_ = -1;
  pid_t pid_ = -1;
  testing::EmulatedScreen screen_{25, 80};
  std::size_t bytes_received_ = 0;
  Clock::time_point last_byte_{};
  rusage usage_{};
  bool ended_ = false;
  bool recording_ = false;
  std::string recorded_;
};

}  // namespace velmarik::bench
