// The character set of the printer's bytes. The report is code page 437; a spool
// command in a UTF-8 locale gets it as UTF-8, since the spooler's text filter reads
// UTF-8, while a device or file gets the code page unchanged. VELMARIK_PRINTER_CHARSET
// decides for every kind of printer when it is set.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace velmarik {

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

}  // namespace velmarik
