// Where the printer's bytes go (VELMARIK_PRINTER): a device or file named by a path,
// a spool command (console/printer/spool_command.hpp), or no printer on a machine
// that has none; unset, the host's default printer: the first parallel printer when
// the machine has one, else the print spooler's default destination, else none. The
// choice is made from facts looked up once at start-up, so it can be tested on its
// own. Also the character set of the printer's bytes: the report is code page 437; a
// spool command in a UTF-8 locale gets it as UTF-8, since the spooler's text filter
// reads UTF-8, while a device or file gets the code page unchanged;
// VELMARIK_PRINTER_CHARSET decides for every kind of printer when it is set. Every
// failure stops the program with the printer's error numbers.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

// The error numbers of failed printer writes (PrinterWriteErrorNumber).
#include "console/host/host_errors.hpp"
#include "console/printer/background_writer.hpp"
#include "console/printer/printer_channel.hpp"

namespace velmarik {

// The default printer.

// The first parallel printer's device.
inline constexpr const char* kParallelPrinterPath = "/dev/lp0";
// The spooler's default destination, as a command printer. Its job options keep the
// page off the paper's edge on a queue nobody set up: the title that CommandPrinter
// hands over as "$1", 12 characters and 6 lines per inch, and half-inch margins (in
// points), which fit the report's longest page on A4 and on Letter.
inline constexpr const char* kSpoolerDestination =
    "|lp -t \"$1\" -o cpi=12 -o lpi=6 -o page-left=36 -o page-right=36 -o page-top=36 -o page-bottom=36";

struct PrinterHostFacts {
  bool parallel_printer = false;  // /dev/lp0 exists as a character device
  bool spooler_command = false;   // an lp command is on PATH
};

// "/dev/lp0", else "|lp", else empty: there is no printer ("Device unavailable").
std::string DefaultPrinterDestination(const PrinterHostFacts& facts);

// Looks the facts up: /dev/lp0, and "lp" on PATH.
PrinterHostFacts LookUpPrinterHostFacts();

// True when /bin/sh would find an executable file `name` through the search path
// `path` (colon-separated; an empty entry is the current directory; null is the
// system's default path).
bool CommandOnPath(std::string_view name, const char* path);

// The character set.

enum class PrinterCharset {
  Cp437,  // the report's bytes unchanged
  Utf8,   // codes 128 to 255 as the UTF-8 of their code page 437 character
};

// VELMARIK_PRINTER_CHARSET as read at start-up: unset or empty leaves the choice to
// the kind of printer; "CP437" or "UTF-8", in any case, names a set; any other value
// gives the one line that tells the user what is accepted.
struct PrinterCharsetSetting {
  std::optional<PrinterCharset> charset;
  std::string error;
};
PrinterCharsetSetting ReadPrinterCharsetSetting(const char* value);

// The set a printer gets: the setting when there is one, else UTF-8 for a spool
// command in a UTF-8 locale and code page 437 for everything else.
PrinterCharset ChoosePrinterCharset(std::optional<PrinterCharset> setting, bool is_command,
                                    bool locale_is_utf8);

// Appends the bytes in the printer's set to `out`. Codes 0 to 127, the control codes
// among them, go unchanged in both sets: a form feed stays a form feed.
void AppendInCharset(PrinterCharset charset, const std::uint8_t* data, std::size_t size,
                     std::string& out);

// The devices.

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
  // A regular file takes large writes, made on a thread of its own while the report
  // goes on (BackgroundWriter); a device or a FIFO each statement as it ends.
  PrinterPace Pace() const override { return regular_file_ ? PrinterPace::LargeWrites : PrinterPace::PerStatement; }
  void Write(const std::uint8_t* data, std::size_t size) override;
  void Drain() override;
  // At the end of a report every byte of it is in the file, or its failure has
  // stopped the program.
  void FinishJob() override { Drain(); }
  void Close() override;

  const std::string& Path() const { return path_; }
  PrinterCharset Charset() const { return charset_; }

 private:
  std::string path_;
  std::chrono::milliseconds time_limit_;
  PrinterCharset charset_;
  int fd_ = -1;
  bool regular_file_ = false;
  std::unique_ptr<BackgroundWriter> writer_;  // for a regular file
  std::string encoded_;  // the bytes of one write in UTF-8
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
// a path; unset or empty, the default printer of the host (DefaultPrinterDestination).
// `charset` is VELMARIK_PRINTER_CHARSET; without it the kind of printer and the
// locale decide.
std::unique_ptr<PrinterDevice> MakePrinterDevice(const char* destination,
                                                 std::optional<PrinterCharset> charset = std::nullopt);

// Writes every byte to a non-blocking descriptor. A device that takes nothing
// for `time_limit` counts as not ready; the limit starts again after each byte
// taken. Bytes written before a failure stay written.
// `between_waits` runs at each wait for the device.
void WriteToPrinter(int fd, const std::uint8_t* data, std::size_t size, std::chrono::milliseconds time_limit,
                    const std::function<void()>& between_waits = {});

// The printer's error numbers.
inline constexpr int kDeviceUnavailable = 68;
inline constexpr int kDeviceTimeout = 24;
inline constexpr int kDeviceIoError = 57;

}  // namespace velmarik
