#include "db/misread_charset.hpp"

#include <gtest/gtest.h>

#include <string_view>

namespace velmarik {
namespace {

TEST(MisreadCharset, TellsUtf8ReadAsASingleByteCharsetFromOtherText) {
  struct Case {
    std::string_view text;
    bool misread;
  } cases[] = {
      // UTF-8 read as Windows-1252 and written out again as UTF-8.
      {"M\xC3\x83\xC2\xBCLLER", true},       // "Müller" as "MÃ¼LLER"
      {"Ren\xC3\x83\xC2\xA9", true},         // "René" as "RenÃ©"
      {"\xC3\x83\xE2\x80\xB0TIENNE", true},  // "É" as "Ã‰": 0x89 is "‰" in Windows-1252
      {"N\xC3\x83\xE2\x80\x98", true},       // "Ñ" as "Ã‘"
      {"5\xC3\x82\xC2\xB0", true},           // "°" as "Â°"
      // Read as Latin-1, where 0x81 is a control character Windows-1252 lacks.
      {"\xC3\x83\xC2\x81", true},
      // Text that is what it says.
      {"MULLER", false},
      {"M\xC3\x9CLLER", false},           // "MÜLLER"
      {"\xC3\x83", false},                // "Ã" alone
      {"S\xC3\x83O PAULO", false},        // "SÃO PAULO"
      {"\xE2\x82\xAC", false},            // "€"
      {"\xE2\x98\xBA", false},            // "☺", which neither character set has
      {"", false},
  };
  for (const Case& c : cases) EXPECT_EQ(LooksReadAsSingleByteCharset(c.text), c.misread) << c.text;
}

}  // namespace
}  // namespace velmarik
