// The spool command: a command run by /bin/sh -c that receives each report on its
// standard input as one job. A job ends on its last form feed, so the line end after
// it is held back (HeldLineEnd); the end of the command's error output is kept
// (ErrorTail) so that a failed job can tell the user what the spooler said, on one
// line.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <source_location>
#include <string>
#include <string_view>

#include "console/printer/printer_channel.hpp"
#include "console/printer/printer_destination.hpp"

namespace velmarik {

// The line end that follows a form feed, held back on its way to a spool command. The
// report ends on a form feed and its line end; a spooler's text filter starts a new
// page for any byte after a form feed, so that line end would print a blank last page.
// It is held until more bytes come, which then take it along, and is dropped when the
// job ends: a spool job ends on its last form feed.
class HeldLineEnd {
 public:
  // Appends to `out` the bytes that can go now, holding back a CR LF (or the CR of one)
  // that follows a form feed.
  void Take(const std::uint8_t* data, std::size_t size, std::string& out);
  // The job ends: a held CR LF is dropped, while a carriage return that no line feed
  // followed was no line end and is appended to `out`. The next job starts afresh.
  void FinishJob(std::string& out);

 private:
  enum class State {
    Plain,           // nothing held
    AfterFormFeed,   // the last byte was a form feed
    HeldReturn,      // a form feed, then a carriage return, which is held
    HeldLineEnd,     // a form feed, then CR LF, both held
  };
  void Release(std::string& out);

  State state_ = State::Plain;
};

// The end of a spool command's error output, kept so that a failed job can tell the
// user what the spooler said ("lp: The printer or class does not exist."), on one line.
// How much of a command's error output is kept: its last 4 KiB.
inline constexpr std::size_t kErrorTailSize = 4096;

class ErrorTail {
 public:
  void Append(std::string_view bytes);
  void Clear();
  // The kept bytes, with earlier ones dropped once there were more than kErrorTailSize.
  const std::string& Bytes() const { return bytes_; }

 private:
  std::string bytes_;
};

// The text as one line: each line end (LF, CR LF or CR) and each run of them becomes
// "; ", none stands at the start or the end; a tab becomes a blank, and other control
// codes show as "?" (ShownOnOneLine), so the line cannot move the terminal's cursor
// or change its modes.
std::string FoldLineEnds(std::string_view text);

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

}  // namespace velmarik
