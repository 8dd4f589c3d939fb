// StreamKeys: the keys of a standard input that is not a terminal. Every byte is a
// key of its own code; a line feed, a carriage return or a CR LF pair each give one
// Enter. There is no escape decoding and no Caps Lock. The end of the input stops the
// program with error 62. While the grid is on the terminal, the display is serviced
// before each wait for input and after each wake (TerminalDisplay::Service), as the
// terminal's own keys do.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "console/keys.hpp"
#include "console/terminal/terminal_display.hpp"

namespace velmarik {

class StreamKeys : public KeySource {
 public:
  // `display`: the grid on the terminal, or null when the program has none.
  explicit StreamKeys(int descriptor = 0, TerminalDisplay* display = nullptr)
      : descriptor_(descriptor), display_(display) {}

 protected:
  // Hands out one key per call, so no byte past the Enter that ends a line is taken
  // from the stream before its entry is done.
  std::vector<Key> ReadNewKeys(std::size_t max) override;
  // Keeps the bytes: input from a file is no type-ahead to throw away.
  void DiscardNewKeys() override {}

 private:
  // Refills the buffer; false at the end of the input.
  bool Fill();

  // Ends the program for an ending signal, and services the display when there is one.
  void Service();

  int descriptor_;
  TerminalDisplay* display_;
  std::uint8_t buffer_[4096];
  std::size_t size_ = 0;
  std::size_t next_ = 0;
  bool after_carriage_return_ = false;
};

}  // namespace velmarik
