// PrinterChannel: print items routed to the printer. It keeps the printer's own
// column (0-based, width 80), turns item text and line ends into bytes by the
// printer's byte rules, opens the device on the first byte and keeps it open until
// the program ends (a spool job ends with FinishJob). The device's pace says whether
// each statement is one write or the statements are gathered into large writes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "console/printer_control.hpp"
#include "console/screen.hpp"

namespace velmarik {

// How the channel hands a device its bytes.
enum class PrinterPace {
  // Each print statement in one write: a printer prints at its own pace, and its
  // errors (out of paper, off line) belong to the statement that met them.
  PerStatement,
  // Writes of about 64 KiB, as a file takes them best; what is held back still goes
  // out when the channel closes, at any ending.
  LargeWrites,
  // Writes of about 64 KiB to a spool job; a job that the program's end cuts short
  // is not handed over, so what is held back for it then is dropped.
  LargeWritesToJob,
};

// Where the printer's bytes go. Failures stop the program with the printer's error
// numbers (68 when it cannot be opened, 27, 24, 25, 57 ...).
class PrinterDevice {
 public:
  virtual ~PrinterDevice() = default;
  // Asked once the device is open.
  virtual PrinterPace Pace() const { return PrinterPace::PerStatement; }
  virtual void Open() = 0;
  virtual void Write(const std::uint8_t* data, std::size_t size) = 0;
  // Returns once every byte written so far is with the system, for a device that
  // writes them later (a regular file's thread); a failure stops the program.
  virtual void Drain() {}
  // Ends one job (a spool command's input is closed and its status checked);
  // devices and files stay open.
  virtual void FinishJob() = 0;
  // The title of the jobs that start from now on (PrinterControl::NameJob).
  virtual void NameJob(std::string_view /*title*/) {}
  virtual void Close() = 0;
  // One line for standard error after a failed job, when the device has more to say
  // than the error's number (a spool command's own message); empty otherwise.
  virtual std::string FailureNote() const { return {}; }
};

class PrinterChannel : public PrinterControl {
 public:
  explicit PrinterChannel(std::unique_ptr<PrinterDevice> device);
  ~PrinterChannel() override;

  void PrintString(std::string_view text, ItemEnd end) override;
  bool GathersStatements() const override { return open_ && pace_ != PrinterPace::PerStatement; }
  char* StatementRoom(std::size_t room) override;
  void TakeStatementBytes(std::size_t size) override;
  void FinishJob() override;
  void SendHeldBytes() override;
  void NameJob(std::string_view title) override { device_->NameJob(title); }
  // Closes the device if it is open.
  void Close() override;
  // The device's word on a failed job, for standard error (PrinterDevice::FailureNote).
  std::string FailureNote() const override { return device_->FailureNote(); }

  int Column() const { return column_; }
  bool IsOpen() const { return open_; }

 private:
  // Opens the device for the first byte to send.
  void OpenDevice();
  // Adds the bytes of item text by the printer's byte rules.
  void SendText(std::string_view text);
  // A line end: carriage return and line feed, and the column back to 0.
  void SendLineEnd();
  void Flush();
  // The end of a statement: to a printer in one write, to a file or a spool job with
  // those before it once they make a large write.
  void EndStatement();

  std::unique_ptr<PrinterDevice> device_;
  bool open_ = false;
  // The open device's pace (PrinterDevice::Pace).
  PrinterPace pace_ = PrinterPace::PerStatement;
  int column_ = 0;
  // Bytes on their way to the device, in a buffer that grows as it must and keeps
  // its room: unlike a string, it hands out room without clearing it first.
  class Bytes {
   public:
    std::size_t Size() const { return size_; }
    bool Empty() const { return size_ == 0; }
    const char* Data() const { return data_.get(); }
    // Room for `size` more bytes after the last, which Keep then adds.
    char* Room(std::size_t size);
    void Keep(std::size_t size) { size_ += size; }
    void Append(const char* bytes, std::size_t size);
    void Truncate(std::size_t size) { size_ = size; }

   private:
    std::unique_ptr<char[]> data_;
    std::size_t size_ = 0;
    std::size_t capacity_ = 0;
  };

  // The bytes of the current print statement, after those of the statements held
  // back for a large write, which are the first `held_`.
  Bytes pending_;
  std::size_t held_ = 0;
};

}  // namespace velmarik
