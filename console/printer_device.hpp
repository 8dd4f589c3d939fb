// The devices behind the printer channel: a device or file named by a path, and a
// spool command that receives each report on its standard input as one job.
// Every failure stops the program with the printer's error numbers.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>

#include "console/printer_channel.hpp"

namespace velmarik {

// The printer that an unset or empty VELMARIK_PRINTER names.
inline constexpr const char* kDefaultPrinterPath = "/dev/lp0";
// How long a write may make no progress before the printer counts as not ready.
inline constexpr std::chrono::milliseconds kPrinterTimeLimit{30000};

// A device or a file, opened for appending. A regular file that does not exist is
// created, except under /dev/, where a missing device means there is no printer.
// Writes never block: a printer that takes no byte within the time limit gives
// error 24 instead of holding the program for ever.
class PathPrinter : public PrinterDevice {
 public:
  explicit PathPrinter(std::string path, std::chrono::milliseconds time_limit = kPrinterTimeLimit);
  ~PathPrinter() override;
  PathPrinter(const PathPrinter&) = delete;
  PathPrinter& operator=(const PathPrinter&) = delete;

  void Open() override;
  void Write(const std::uint8_t* data, std::size_t size) override;
  void FinishJob() override {}
  void Close() override;

  const std::string& Path() const { return path_; }

 private:
  std::string path_;
  std::chrono::milliseconds time_limit_;
  int fd_ = -1;
  bool to_pipe_ = false;
};

// A command run by /bin/sh -c with the report's bytes on its standard input. Its
// standard output and error go to /dev/null, since the terminal shows the
// program's own screen. FinishJob closes its input and waits for it, within the
// time limit; the next byte starts the command again for the next job.
class CommandPrinter : public PrinterDevice {
 public:
  explicit CommandPrinter(std::string command,
                          std::chrono::milliseconds time_limit = kPrinterTimeLimit);
  ~CommandPrinter() override;
  CommandPrinter(const CommandPrinter&) = delete;
  CommandPrinter& operator=(const CommandPrinter&) = delete;

  void Open() override;
  void Write(const std::uint8_t* data, std::size_t size) override;
  void FinishJob() override;
  void Close() override;

  const std::string& Command() const { return command_; }

 private:
  void StartCommand();
  void CloseInput();
  // Waits up to `limit` for the command to exit; true when it did, with its wait
  // status (-1 when it could not be had). `may_stop` honours a stop request.
  bool WaitForCommand(std::chrono::milliseconds limit, bool may_stop, int& status);

  std::string command_;
  std::chrono::milliseconds time_limit_;
  int input_ = -1;
  pid_t child_ = -1;
};

// The error number of a failed printer write with this errno; `fd` is asked for
// the port status when the error is EIO.
int PrinterWriteErrorNumber(int error, int fd);
// The error number for the status byte of a parallel port that reported EIO.
int PortStatusErrorNumber(int status);

}  // namespace velmarik
