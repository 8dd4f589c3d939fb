#include "console/printer_channel.hpp"

#include <algorithm>
#include <utility>

#include "console/number_text.hpp"
#include "console/print_zone.hpp"
#include "console/program_stop.hpp"

namespace velmarik {

namespace {

constexpr std::uint8_t kCarriageReturn = 13;
constexpr std::uint8_t kLineFeed = 10;
constexpr std::uint8_t kBackspace = 8;
constexpr std::uint8_t kBlank = 32;
constexpr int kPrinterWidth = kLineWidth;

}  // namespace

PrinterChannel::PrinterChannel(std::unique_ptr<PrinterDevice> device)
    : device_(std::move(device)) {}

PrinterChannel::~PrinterChannel() { Close(); }

void PrinterChannel::PrintString(std::string_view text, ItemEnd end) {
  if (ItemNeedsNewLine(column_, text.size(), kPrinterWidth)) SendLineEnd();
  std::size_t i = 0;
  while (i < text.size()) {
    // A run of printable bytes that stays short of the printer width goes to the
    // statement's bytes at once; control codes and the wrap take the byte path.
    if (open_ && column_ < kPrinterWidth - 1) {
      std::size_t room = static_cast<std::size_t>(kPrinterWidth - 1 - column_);
      const std::size_t end = std::min(text.size(), i + room);
      std::size_t j = i;
      while (j < end && static_cast<std::uint8_t>(text[j]) >= kBlank) ++j;
      if (j > i) {
        pending_.append(text.data() + i, j - i);
        column_ += static_cast<int>(j - i);
        last_was_cr_ = false;
        i = j;
        continue;
      }
    }
    SendByte(static_cast<std::uint8_t>(text[i]));
    ++i;
  }
  switch (end) {
    case ItemEnd::Stay:
      break;
    case ItemEnd::NextZone: {
      int blanks = ZoneBlanks(column_, kPrinterWidth);
      if (blanks < 0) {
        SendLineEnd();
      } else if (open_) {
        // ZoneBlanks leaves a full zone of room after the blanks, so they never wrap.
        pending_.append(static_cast<std::size_t>(blanks), static_cast<char>(kBlank));
        column_ += blanks;
        if (blanks > 0) last_was_cr_ = false;
      } else {
        for (int i = 0; i < blanks; ++i) SendByte(kBlank);
      }
      break;
    }
    case ItemEnd::NewLine:
      SendLineEnd();
      // The statement ends here: its bytes go to the device in one write.
      Flush();
      break;
  }
}

void PrinterChannel::PrintNumberText(std::string_view number_text, ItemEnd end) {
  std::string item(number_text);
  item += ' ';
  PrintString(item, end);
}

void PrinterChannel::PrintSingle(float value, ItemEnd end) {
  PrintNumberText(SingleText(value), end);
}

void PrinterChannel::PrintInteger(std::int16_t value, ItemEnd end) {
  PrintNumberText(IntegerText(value), end);
}

void PrinterChannel::FinishJob() {
  if (!open_) return;
  Flush();
  device_->FinishJob();
}

void PrinterChannel::Close() {
  if (!open_) return;
  open_ = false;
  // Bytes of an unfinished statement were sent as far as the program is
  // concerned, so they still go to the device; nothing is added to them. The
  // program is ending when it closes the channel, so a failure here cannot be
  // reported on top of that ending.
  std::string rest;
  rest.swap(pending_);
  try {
    if (!rest.empty()) {
      device_->Write(reinterpret_cast<const std::uint8_t*>(rest.data()), rest.size());
    }
  } catch (const ProgramStop&) {
  }
  device_->Close();
}

void PrinterChannel::SendByte(std::uint8_t byte) {
  if (!open_) {
    // A failure here stops the program with the channel still closed and
    // nothing sent.
    device_->Open();
    open_ = true;
  }
  if (byte >= kBlank) {
    ++column_;
  } else if (byte == kCarriageReturn) {
    column_ = 0;
  } else if (byte == kBackspace) {
    if (column_ > 0) --column_;
  }
  bool dropped = byte == kLineFeed && line_end_ && last_was_cr_;
  if (!dropped) pending_.push_back(static_cast<char>(byte));
  last_was_cr_ = byte == kCarriageReturn;
  if (byte == kCarriageReturn) pending_.push_back(static_cast<char>(kLineFeed));
  if (byte >= kBlank && column_ >= kPrinterWidth) SendByte(kCarriageReturn);
}

void PrinterChannel::SendLineEnd() {
  if (open_) {
    // What the two bytes below come to on an open channel: the carriage return
    // brings its line feed, and the line end's own line feed is then dropped.
    pending_.append("\r\n", 2);
    column_ = 0;
    last_was_cr_ = false;
    return;
  }
  line_end_ = true;
  SendByte(kCarriageReturn);
  SendByte(kLineFeed);
  line_end_ = false;
}

void PrinterChannel::Flush() {
  if (pending_.empty()) return;
  // The bytes count as sent even when the write fails, so they are dropped either
  // way; the buffer keeps its room for the next statement.
  struct ClearAfterWrite {
    std::string& bytes;
    ~ClearAfterWrite() { bytes.clear(); }
  } clear_after{pending_};
  device_->Write(reinterpret_cast<const std::uint8_t*>(pending_.data()), pending_.size());
}

}  // namespace velmarik
