/*
 * Settles which character set the printer gets and converts the bytes to it: the setting's text is
 * parsed first, its result feeds the choice, and the chosen set then steers each conversion.
 */
#include "console/printer/printer_charset.hpp"

#include <string_view>

#include "console/ascii_case.hpp"
#include "console/cp437.hpp"
#include "console/one_line_text.hpp"

namespace velmarik {

namespace {

constexpr const char* kSettingName = "VELMARIK_PRINTER_CHARSET";

}  // namespace

PrinterCharsetSetting ReadPrinterCharsetSetting(const char* value) {
  // A string_view must not be built from a null pointer, so an unset variable becomes an empty
  // view here.
  std::string_view text = value == nullptr ? std::string_view() : value;
  if (text.empty()) return {};
  if (SameIgnoringAsciiCase(text, "CP437")) return {PrinterCharset::Cp437, {}};
  if (SameIgnoringAsciiCase(text, "UTF-8")) return {PrinterCharset::Utf8, {}};
  return {std::nullopt, std::string("velmarik: ") + kSettingName + " must be CP437 or UTF-8, not \"" +
                            ShownOnOneLine(text) + "\""};
}

PrinterCharset ChoosePrinterCharset(std::optional<PrinterCharset> setting, bool is_command,
                                    bool locale_is_utf8) {
  // An explicit setting wins even for a device or file, where the locale is not considered.
  if (setting) return *setting;
  return is_command && locale_is_utf8 ? PrinterCharset::Utf8 : PrinterCharset::Cp437;
}

void AppendInCharset(PrinterCharset charset, const std::uint8_t* data, std::size_t size,
                     std::string& out) {
  if (charset == PrinterCharset::Cp437) {
    out.append(reinterpret_cast<const char*>(data), size);
    return;
  }
  for (std::size_t i = 0; i < size; ++i) {
    if (data[i] < 128) {
      out += static_cast<char>(data[i]);
    } else {
      // One code can become several bytes: 128 is "Ç", two bytes in UTF-8, so `out` may grow by
      // more than `size`.
      out += Cp437Utf8(data[i]);
    }
  }
}

}  // namespace velmarik
