#include "console/printer/printer_channel.hpp"

#include <algorithm>
#include <cstring>
#include <string>
#include <utility>

#include "console/print_zone.hpp"
#include "console/program_stop.hpp"

namespace velmarik {

namespace {

constexpr std::uint8_t kCarriageReturn = 13;
constexpr std::uint8_t kBackspace = 8;
constexpr std::uint8_t kBlank = 32;
constexpr int kPrinterWidth = kLineWidth;
// The size of the writes to a file or a spool job.
constexpr std::size_t kLargeWrite = 64 * 1024;

}  // namespace

PrinterChannel::PrinterChannel(std::unique_ptr<PrinterDevice> device)
    : device_(std::move(device)) {}

PrinterChannel::~PrinterChannel() { Close(); }

void PrinterChannel::PrintString(std::string_view text, ItemEnd end) {
  if (ItemNeedsNewLine(column_, text.size(), kPrinterWidth)) SendLineEnd();
  SendText(text);
  switch (end) {
    case ItemEnd::Stay:
      break;
    case ItemEnd::NextZone: {
      int blanks = ZoneBlanks(column_, kPrinterWidth);
      if (blanks < 0) {
        SendLineEnd();
      } else {
        // ZoneBlanks leaves a full zone of room after the blanks, so they never wrap.
        SendText(std::string(static_cast<std::size_t>(blanks), static_cast<char>(kBlank)));
      }
      break;
    }
    case ItemEnd::NewLine:
      SendLineEnd();
      EndStatement();
      break;
  }
}

char* PrinterChannel::Bytes::Room(std::size_t size) {
  if (capacity_ - size_ < size) {
    const std::size_t capacity = std::max(size_ + size, 2 * capacity_);
    auto data = std::make_unique_for_overwrite<char[]>(capacity);
    if (size_ > 0) std::memcpy(data.get(), data_.get(), size_);
    data_ = std::move(data);
    capacity_ = capacity;
  }
  return data_.get() + size_;
}

void PrinterChannel::Bytes::Append(const char* bytes, std::size_t size) {
  std::memcpy(Room(size), bytes, size);
  size_ += size;
}

char* PrinterChannel::StatementRoom(std::size_t room) {
  OpenDevice();
  return pending_.Room(room);
}

void PrinterChannel::TakeStatementBytes(std::size_t size) {
  if (size == 0) return;
  pending_.Keep(size);
  column_ = 0;
  EndStatement();
}

void PrinterChannel::EndStatement() {
  if (pace_ == PrinterPace::PerStatement || pending_.Size() >= kLargeWrite) {
    Flush();
  } else {
    held_ = pending_.Size();
  }
}

void PrinterChannel::FinishJob() {
  if (!open_) return;
  Flush();
  device_->FinishJob();
}

void PrinterChannel::SendHeldBytes() {
  if (!open_) return;
  // Only whole statements: the bytes of an unfinished one wait for the close.
  const std::string unfinished(pending_.Data() + held_, pending_.Size() - held_);
  pending_.Truncate(held_);
  try {
    Flush();
    // A device that writes later (a regular file) has them all written now.
    device_->Drain();
  } catch (const ProgramStop&) {
    // The program is stopping already; the failure of this write adds nothing to it.
  }
  pending_.Append(unfinished.data(), unfinished.size());
}

void PrinterChannel::Close() {
  if (!open_) return;
  open_ = false;
  // Bytes of an unfinished statement, and of statements held back for a large
  // write, were sent as far as the program is concerned, so they still go to the
  // device; nothing is added to them. A spool job cut short is not handed over, so
  // nothing more is sent to it. The program is ending when it closes the channel, so
  // a failure here cannot be reported on top of that ending.
  const std::string rest(pending_.Data(), pending_.Size());
  pending_.Truncate(0);
  held_ = 0;
  try {
    if (!rest.empty() && pace_ != PrinterPace::LargeWritesToJob) {
      device_->Write(reinterpret_cast<const std::uint8_t*>(rest.data()), rest.size());
    }
  } catch (const ProgramStop&) {
  }
  device_->Close();
}

void PrinterChannel::OpenDevice() {
  if (open_) return;
  // A failure here stops the program with the channel still closed and nothing sent.
  device_->Open();
  open_ = true;
  pace_ = device_->Pace();
}

void PrinterChannel::SendText(std::string_view text) {
  if (text.empty()) return;
  OpenDevice();
  std::size_t i = 0;
  while (i < text.size()) {
    const auto byte = static_cast<std::uint8_t>(text[i]);
    if (byte < kBlank) {
      // A carriage return brings its line feed and starts the column again; a
      // backspace counts back; the other control bytes take no column.
      if (byte == kCarriageReturn) {
        SendLineEnd();
      } else {
        const char control = static_cast<char>(byte);
        pending_.Append(&control, 1);
        if (byte == kBackspace && column_ > 0) --column_;
      }
      ++i;
      continue;
    }
    // A run of printable bytes, each one column, as far as the line has room.
    const std::size_t room = static_cast<std::size_t>(kPrinterWidth - column_);
    std::size_t run_end = i;
    while (run_end < text.size() && run_end - i < room &&
           static_cast<std::uint8_t>(text[run_end]) >= kBlank) {
      ++run_end;
    }
    pending_.Append(text.data() + i, run_end - i);
    column_ += static_cast<int>(run_end - i);
    i = run_end;
    // After the 80th printable byte the channel breaks the line by itself.
    if (column_ >= kPrinterWidth) SendLineEnd();
  }
}

void PrinterChannel::SendLineEnd() {
  OpenDevice();
  pending_.Append("\r\n", 2);
  column_ = 0;
}

void PrinterChannel::Flush() {
  if (pending_.Empty()) return;
  // The bytes count as sent even when the write fails, so they are dropped either
  // way; the buffer keeps its room for the next statement.
  struct ClearAfterWrite {
    Bytes& bytes;
    std::size_t& held;
    ~ClearAfterWrite() {
      bytes.Truncate(0);
      held = 0;
    }
  } clear_after{pending_, held_};
  device_->Write(reinterpret_cast<const std::uint8_t*>(pending_.Data()), pending_.Size());
}

}  // namespace velmarik
