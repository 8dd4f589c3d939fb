// The printer of an unset VELMARIK_PRINTER: the first parallel printer when the
// machine has one, else the print spooler's default destination, else none. The
// choice is made from facts looked up once at start-up, so it can be tested on its own.
#pragma once

#include <string>
#include <string_view>

namespace velmarik {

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

}  // namespace velmarik
