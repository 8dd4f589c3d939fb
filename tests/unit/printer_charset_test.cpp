/*
 * Checks which character set the printer gets and how report bytes are converted to it. A setting
 * is read from text into either a character set or a one-line error, and without a setting the
 * kind of printer and the locale decide. The chosen set then determines whether code page 437
 * bytes pass unchanged or become UTF-8.
 */
#include "console/printer/printer_destination.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "console/cp437.hpp"

namespace velmarik {
namespace {

TEST(PrinterCharset, SettingAcceptsTheTwoNamesInAnyCase) {
  struct Case {
    const char* value;
    // Empty for null and for an empty string, which both count as unset and give no error. A wrong
    // value leaves it empty too, so only the error text tells the two apart.
    std::optional<PrinterCharset> charset;
  } cases[] = {
      {nullptr, std::nullopt},  {"", std::nullopt},
      {"CP437", PrinterCharset::Cp437}, {"cp437", PrinterCharset::Cp437}, {"Cp437", PrinterCharset::Cp437},
      {"UTF-8", PrinterCharset::Utf8},  {"utf-8", PrinterCharset::Utf8},  {"Utf-8", PrinterCharset::Utf8},
  };
  for (const Case& c : cases) {
    const PrinterCharsetSetting setting = ReadPrinterCharsetSetting(c.value);
    // A null pointer must not be streamed as text, so a word stands in for it.
    EXPECT_EQ(setting.charset, c.charset) << (c.value ? c.value : "unset");
    EXPECT_EQ(setting.error, "") << (c.value ? c.value : "unset");
  }
}

TEST(PrinterCharset, AnyOtherSettingIsOneLineNamingTheVariableAndTheNames) {
  // Apart from case, a name has to match whole: spaces around it are not trimmed and a missing
  // hyphen is not filled in. The last value ends in a line feed, which must not be echoed into the
  // one-line message.
  const char* const values[] = {"UTF8", "latin1", " CP437", "CP437 ", "IBM437", "UTF-8\n"};
  for (const char* value : values) {
    const PrinterCharsetSetting setting = ReadPrinterCharsetSetting(value);
    EXPECT_FALSE(setting.charset.has_value()) << value;
    EXPECT_NE(setting.error.find("VELMARIK_PRINTER_CHARSET"), std::string::npos) << setting.error;
    EXPECT_NE(setting.error.find("CP437 or UTF-8"), std::string::npos) << setting.error;
    EXPECT_EQ(setting.error.find('\n'), std::string::npos) << setting.error;
  }
  EXPECT_EQ(ReadPrinterCharsetSetting("latin1").error,
            "velmarik: VELMARIK_PRINTER_CHARSET must be CP437 or UTF-8, not \"latin1\"");
  // A control code in the value cannot reach the terminal.
  EXPECT_EQ(ReadPrinterCharsetSetting("a\x1b[2J").error,
            "velmarik: VELMARIK_PRINTER_CHARSET must be CP437 or UTF-8, not \"a?[2J\"");
}

TEST(PrinterCharset, ChoiceByKindOfPrinterAndLocaleUnlessSet) {
  using enum PrinterCharset;
  // Without a setting, UTF-8 needs both a command as the printer and a UTF-8 locale; if either is
  // missing, the result is Cp437. A setting overrides both, as the last four rows show.
  struct Case {
    std::optional<PrinterCharset> setting;
    bool is_command;
    bool locale_is_utf8;
    PrinterCharset chosen;
  } cases[] = {
      {std::nullopt, true, true, Utf8},    // a spooler in a UTF-8 locale
      {std::nullopt, true, false, Cp437},  // a spooler in a locale of single bytes
      {std::nullopt, false, true, Cp437},  // paths and devices get the code page
      {std::nullopt, false, false, Cp437},
      {Cp437, true, true, Cp437},  // a raw queue to a code page 437 printer
      {Utf8, false, false, Utf8},  // a file meant for UTF-8 readers
      {Utf8, true, false, Utf8},
      {Cp437, false, true, Cp437},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ChoosePrinterCharset(c.setting, c.is_command, c.locale_is_utf8), c.chosen)
        << c.is_command << c.locale_is_utf8;
  }
}

std::string InCharset(PrinterCharset charset, const std::string& bytes) {
  std::string out;
  AppendInCharset(charset, reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size(), out);
  return out;
}

TEST(PrinterCharset, Utf8GivesTheCodePageCharactersAndKeepsControlCodes) {
  struct Case {
    // Codes from 128 on grow when sent as UTF-8: 0x9A is U+00DC and becomes the two bytes C3 9C,
    // and each frame character becomes three. The row of control codes states its length of 10
    // because it begins with a zero byte, where a plain literal would end.
    std::string report;
    std::string sent;
  } cases[] = {
      {"Violator   : M\x9ALLER,J\x82R\x93ME\r\n", "Violator   : M\xC3\x9CLLER,J\xC3\xA9R\xC3\xB4ME\r\n"},
      {"\xC9\xCD\xBB", "\xE2\x95\x94\xE2\x95\x90\xE2\x95\x97"},  // a frame's corners and line
      {"\xFF", "\xC2\xA0"},                                       // the no-break space
      {std::string("\0\a\b\t\n\v\f\r\x1b\x7f", 10), std::string("\0\a\b\t\n\v\f\r\x1b\x7f", 10)},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(InCharset(PrinterCharset::Utf8, c.report), c.sent);
    // Report bytes are already in code page 437, so for that set they have to come back unchanged.
    EXPECT_EQ(InCharset(PrinterCharset::Cp437, c.report), c.report);
  }
  // Every code from 128 on is the one character of the code page.
  for (int code = 128; code < 256; ++code) {
    // One code at a time, so a wrong character is reported under its own number. Decoding what was
    // sent compares characters, which needs no second table of UTF-8 sequences.
    const std::string sent = InCharset(PrinterCharset::Utf8, std::string(1, static_cast<char>(code)));
    EXPECT_EQ(DecodeUtf8(sent), Cp437ToUnicode(static_cast<std::uint8_t>(code))) << code;
  }
}

}  // namespace
}  // namespace velmarik
