// The devices behind the printer channel: a device or file named by a path, a spool
// command that receives each report on its standard input as one job, and the
// missing printer of a machine that has none. Every failure stops the program with
// the printer's error numbers.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <source_location>
#include <string>

#include "console/printer/error_tail.hpp"
// The error numbers of failed printer writes (PrinterWriteErrorNumber).
#include "console/host/host_errors.hpp"
#include "console/printer/held_line_end.hpp"
#include "console/printer/printer_channel.hpp"
#include "console/printer/printer_charset.hpp"

namespace velmarik {

// How long a write may make no progress before the printer counts as not ready.
inline constexpr std::chrono::milliseconds kPrinterTimeLimit{30000};

// A device or a file, opened for appending. A regular file that does not exist is
// created, except under /dev/, where a missing device means there is no printer.
// Writes never block: a printer that takes no byte within the time limit gives
// error 24 instead of holding the program for ever. Every byte of the report goes
// out, in code page 437 unless the character set says UTF-8.
class PathPrinter : public PrinterDevice {
 public:
  explicit PathPrinter(std::string path, std::chrono::milliseconds time_limit = kPrinterTimeLimit,
                       PrinterCharset charset = PrinterCharset::Cp437);
  ~PathPrinter() override;
  PathPrinter(const PathPrinter&) = delete;
  PathPrinter& operator=(const PathPrinter&) = delete;

  void Open() override;
  // A regular file takes large writes; a device or a FIFO each statement as it ends.
  PrinterPace Pace() const override { return regular_file_ ? PrinterPace::LargeWrites : PrinterPace::PerStatement; }
  void Write(const std::uint8_t* data, std::size_t size) override;
  void FinishJob() override {}
  void Close() override;

  const std::string& Path() const { return path_; }
  PrinterCharset Charset() const { return charset_; }

 private:
  std::string path_;
  std::chrono::milliseconds time_limit_;
  PrinterCharset charset_;
  int fd_ = -1;
  bool regular_file_ = false;
  std::string encoded_;  // the bytes of one write in UTF-8
};

// A command run by /bin/sh -c in a process group of its own, with the report's bytes
// on its standard input. Its standard output goes to /dev/null, since the terminal
// shows the program's own screen; the last 4 KiB of its standard error are kept for
// the message of a failed job. A job ends on the report's last form feed: the line
// end after it is held back and dropped. FinishJob closes the input and waits for
// the command, within the time limit; the next byte starts the command again for the
// next job. A command that does not finish in time, or whose job the program's end
// cuts short, is ended at once with every process it started. The job's title is the
// command's first positional parameter ("$1"): it never becomes part of the command's
// text, so no database name can change what the shell runs.
class CommandPrinter : public PrinterDevice {
 public:
  explicit CommandPrinter(std::string command,
                          std::chrono::milliseconds time_limit = kPrinterTimeLimit,
                          PrinterCharset charset = PrinterCharset::Cp437);
  ~CommandPrinter() override;
  CommandPrinter(const CommandPrinter&) = delete;
  CommandPrinter& operator=(const CommandPrinter&) = delete;

  void Open() override;
  PrinterPace Pace() const override { return PrinterPace::LargeWritesToJob; }
  void Write(const std::uint8_t* data, std::size_t size) override;
  void FinishJob() override;
  // The title in the printer's character set, for the next job's "$1".
  void NameJob(std::string_view title) override;
  void Close() override;
  // After a failed job: `velmarik: printer command "COMMAND": ` and what the command
  // wrote to its standard error, on one line; empty when it wrote nothing.
  std::string FailureNote() const override;

  const std::string& Command() const { return command_; }
  PrinterCharset Charset() const { return charset_; }

 private:
  void StartCommand();
  // Sends bytes that are already in the printer's character set.
  void SendEncoded(const std::string& bytes);
  void CloseInput();
  // Reads what the command has written to its standard error so far.
  void DrainErrors();
  void CloseErrors();
  // Waits up to `limit` for the command to exit; true when it did, with its wait
  // status (-1 when it could not be had). `may_stop` honours a stop request. With
  // `reap` false the command stays a zombie, which keeps its process group alive.
  bool WaitForCommand(std::chrono::milliseconds limit, bool may_stop, bool reap, int& status);
  // Ends the command's whole process group at once and reaps the command.
  void EndCommand();
  [[noreturn]] void FailJob(int error_number,
                            std::source_location where = std::source_location::current());

  std::string command_;
  std::chrono::milliseconds time_limit_;
  PrinterCharset charset_;
  std::string job_title_;
  int input_ = -1;
  int errors_ = -1;   // the read end of the command's standard error
  pid_t child_ = -1;  // also its process group
  HeldLineEnd held_line_end_;
  ErrorTail error_tail_;
  bool job_failed_ = false;
  std::string staged_;  // the bytes of one write on their way out
  std::string encoded_;
};

// The printer of a machine that has none: opening it stops the program with error 68.
class NoPrinter : public PrinterDevice {
 public:
  void Open() override;
  void Write(const std::uint8_t*, std::size_t) override { Open(); }
  void FinishJob() override {}
  void Close() override {}
};

// The device for VELMARIK_PRINTER: "|command" gives a command printer, any other value
// a path; unset or empty, the default printer of the host (console/printer/default_printer.hpp).
// `charset` is VELMARIK_PRINTER_CHARSET; without it the kind of printer and the
// locale decide.
std::unique_ptr<PrinterDevice> MakePrinterDevice(const char* destination,
                                                 std::optional<PrinterCharset> charset = std::nullopt);

}  // namespace velmarik
