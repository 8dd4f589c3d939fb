// TerminalOutput: the program's writes to its terminal. Each write goes out whole,
// waiting while the terminal is busy. A write that fails means that the terminal hung
// up, and nothing is written after it. While a stop by job control has given the
// terminal away, nothing is written either: it is not the program's to write to.
#pragma once

#include <string_view>

namespace velmarik {

class TerminalOutput {
 public:
  explicit TerminalOutput(int descriptor) : descriptor_(descriptor) {}

  void Write(std::string_view bytes);
  // True once a write failed: the terminal hung up.
  bool Gone() const { return gone_; }

 private:
  int descriptor_;
  bool gone_ = false;
};

}  // namespace velmarik
