// The printer's bytes for item texts holding control codes anywhere, against the
// same bytes sent as one-character items, and what a failed write leaves behind.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "console/printer/printer_channel.hpp"
#include "console/program_stop.hpp"
#include "tests/unit/test_support.hpp"

namespace velmarik {
namespace {

using testing::ErrorOf;
using testing::MemoryPrinter;

// The bytes and the final column of `text` printed as one item, or as one item
// per character (which from column 0 never moves to a new line by itself).
std::pair<std::string, int> Printed(const std::string& text, bool one_item) {
  std::string bytes;
  PrinterChannel channel(std::make_unique<MemoryPrinter>(&bytes));
  if (one_item) {
    channel.PrintString(text, ItemEnd::Stay);
  } else {
    for (char c : text) channel.PrintString(std::string(1, c), ItemEnd::Stay);
  }
  int column = channel.Column();
  channel.Close();
  return {bytes, column};
}

TEST(PrinterChannelRunsTest, ControlCodesAnywhereInLongTexts) {
  const std::vector<char> codes = {'\r', '\n', '\b', '\f', 0, 31, 127, '\xff'};
  for (std::size_t length : {1u, 7u, 8u, 9u, 16u, 23u, 79u, 80u, 81u, 170u}) {
    const std::string letters = testing::Letters(length);
    EXPECT_EQ(Printed(letters, true), Printed(letters, false)) << length;
    for (std::size_t at = 0; at < length; at += (length > 20 ? 7 : 1)) {
      for (char code : codes) {
        std::string text = letters;
        text[at] = code;
        EXPECT_EQ(Printed(text, true), Printed(text, false)) << length << " at " << at;
      }
    }
  }
}

// A device whose writes fail while `failing` is set.
class FailingWrites : public PrinterDevice {
 public:
  explicit FailingWrites(std::string* bytes) : bytes_(bytes) {}
  void Open() override {}
  void Write(const std::uint8_t* data, std::size_t size) override {
    if (failing) RunTimeError(27);
    bytes_->append(reinterpret_cast<const char*>(data), size);
  }
  void FinishJob() override {}
  void Close() override {}
  bool failing = false;

 private:
  std::string* bytes_;
};

TEST(PrinterChannelRunsTest, AStatementWhoseWriteFailedIsNotSentAgain) {
  std::string bytes;
  auto device = std::make_unique<FailingWrites>(&bytes);
  FailingWrites* writes = device.get();
  PrinterChannel channel(std::move(device));
  channel.PrintString("first", ItemEnd::NewLine);
  writes->failing = true;
  EXPECT_EQ(ErrorOf([&] { channel.PrintString("lost", ItemEnd::NewLine); }), 27);
  writes->failing = false;
  channel.PrintString("third", ItemEnd::NewLine);
  channel.PrintString("cut", ItemEnd::Stay);
  channel.Close();
  EXPECT_EQ(bytes, "first\r\nthird\r\ncut");
}

}  // namespace
}  // namespace velmarik
