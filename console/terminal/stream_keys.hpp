// StreamKeys: the keys of a standard input that is not a terminal. Every byte is a
// key of its own code; a line feed, a carriage return or a CR LF pair each give one
// Enter. There is no escape decoding and no Caps Lock. The end of the input stops the
// program with error 62.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "console/keys.hpp"

namespace velmarik {

class StreamKeys : public KeySource {
 public:
  explicit StreamKeys(int descriptor = 0) : descriptor_(descriptor) {}

 protected:
  // Hands out one key per call, so no byte past the Enter that ends a line is taken
  // from the stream before its entry is done.
  std::vector<Key> ReadNewKeys(std::size_t max) override;
  // Keeps the bytes: input from a file is no type-ahead to throw away.
  void DiscardNewKeys() override {}

 private:
  // Refills the buffer; false at the end of the input.
  bool Fill();

  int descriptor_;
  std::uint8_t buffer_[4096];
  std::size_t size_ = 0;
  std::size_t next_ = 0;
  bool after_carriage_return_ = false;
};

}  // namespace velmarik
