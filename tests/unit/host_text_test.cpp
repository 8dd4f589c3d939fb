/*
 * Checks how file names are converted between the program's one-byte codes and the host's locale,
 * and how that locale is chosen. HostFileName and ProgramFileName convert while HostUsesUtf8 is
 * true and otherwise pass bytes through. UseUserLocale settles that answer from the environment,
 * by the character set of an installed locale or else by its name. The locale belongs to the whole
 * process, so it has to be put back after a change.
 */
#include "console/host/host_text.hpp"

#include <gtest/gtest.h>

#include <clocale>
#include <string>

#include "tests/unit/test_support.hpp"

namespace velmarik {
namespace {

using testing::EnvironmentVariable;
using testing::LocaleCharacterSet;

TEST(HostText, Utf8LocaleConvertsAccentedLettersBothWays) {
  LocaleCharacterSet utf8("C.UTF-8");
  if (!utf8.Available()) GTEST_SKIP() << "no C.UTF-8 locale";
  ASSERT_TRUE(HostUsesUtf8());
  struct Case {
    std::string program;
    std::string host;
  } cases[] = {
      {"DATA.DAT", "DATA.DAT"},
      {"CAF\x82.DAT", "CAF\xC3\xA9.DAT"},         // e acute
      {"/tmp/\x8E\x99", "/tmp/\xC3\x84\xC3\x96"},  // A and O with diaeresis
  };
  for (const auto& c : cases) {
    // Each pair must work in both directions: the byte 82 becomes C3 A9, and those two bytes
    // become 82 again.
    EXPECT_EQ(HostFileName(c.program), c.host) << c.program;
    EXPECT_EQ(ProgramFileName(c.host), c.program) << c.host;
  }
}

TEST(HostText, NamesWithoutACodePageCharacterShowQuestionMarks) {
  LocaleCharacterSet utf8("C.UTF-8");
  if (!utf8.Available()) GTEST_SKIP() << "no C.UTF-8 locale";
  struct Case {
    const char* host;
    const char* shown;
  } cases[] = {
      {"price\xE2\x82\xAC", "price?"},  // the euro sign has no code
      {"bad\xFF", "bad?"},              // not UTF-8 at all
      {"cut\xC3", "cut?"},              // a sequence cut short
      {"\xC3x", "?x"},                  // a lead byte without its continuation
  };
  // A whole character without a code costs one mark, as the three bytes of the euro sign show. A
  // broken sequence does not swallow the byte after it, so the x survives.
  for (const auto& c : cases) EXPECT_EQ(ProgramFileName(c.host), c.shown) << c.host;
}

TEST(HostText, OtherLocalesPassBytesUnchanged) {
  LocaleCharacterSet plain("C");
  ASSERT_FALSE(HostUsesUtf8());
  EXPECT_EQ(HostFileName("CAF\x82"), "CAF\x82");
  EXPECT_EQ(ProgramFileName("caf\xC3\xA9"), "caf\xC3\xA9");
}

TEST(LocaleText, NamesThatMentionUtf8) {
  struct Case {
    const char* name;
    bool utf8;
  } cases[] = {
      {"en_US.UTF-8", true},       {"de_DE.utf8", true},   {"C.UTF-8", true}, {"UTF-8", true},
      {"fr_FR.Utf-8@euro", true},  {"C", false},           {"POSIX", false},  {"en_US", false},
      {"en_US.ISO-8859-1", false}, {"ja_JP.eucJP", false}, {"utf", false},    {"", false},
  };
  // Letter case and the hyphen do not matter and a modifier may follow, but utf without the 8 is
  // not enough.
  for (const Case& c : cases) EXPECT_EQ(LocaleNameMentionsUtf8(c.name), c.utf8) << c.name;
}

// The user's locale as the environment gives it; null leaves a variable unset.
struct UserLocale {
  const char* what;
  const char* lc_all;
  const char* lc_ctype;
  const char* lang;
  const char* lc_time;
  bool utf8;
};

TEST(LocaleText, TheUserLocaleDecidesByItsCharacterSetOrElseByItsName) {
  // The copy is needed because a later setlocale call may overwrite the string this one returns.
  const std::string own = std::setlocale(LC_ALL, nullptr);
  const bool installed = std::setlocale(LC_CTYPE, "C.UTF-8") != nullptr;
  // The probe above has already switched LC_CTYPE if it succeeded, so this comes before the skip.
  std::setlocale(LC_ALL, own.c_str());
  if (!installed) GTEST_SKIP() << "no C.UTF-8 locale";
  const UserLocale cases[] = {
      {"an installed UTF-8 locale", "C.UTF-8", nullptr, nullptr, nullptr, true},
      {"the same by another spelling", "C.utf8", nullptr, nullptr, nullptr, true},
      {"the C locale", "C", nullptr, nullptr, nullptr, false},
      {"POSIX", "POSIX", nullptr, nullptr, nullptr, false},
      {"no locale set at all", nullptr, nullptr, nullptr, nullptr, false},
      {"a UTF-8 locale that is not installed", "xx_YY.UTF-8", nullptr, nullptr, nullptr, true},
      {"a bare UTF-8, as some terminals set LC_CTYPE", nullptr, "UTF-8", nullptr, nullptr, true},
      {"a single-byte locale that is not installed", "xx_YY.ISO-8859-1", nullptr, nullptr, nullptr, false},
      {"LC_ALL before LC_CTYPE", "C", "C.UTF-8", nullptr, nullptr, false},
      {"LC_CTYPE before LANG", nullptr, "C", "C.UTF-8", nullptr, false},
      {"LANG alone", nullptr, nullptr, "C.UTF-8", nullptr, true},
      {"an empty LC_ALL counts as unset", "", nullptr, "xx_YY.utf8", nullptr, true},
      {"another part missing keeps the character set", nullptr, "C.UTF-8", nullptr, "xx_YY.UTF-8", true},
      {"another part missing, in a single-byte set", nullptr, "C", nullptr, "xx_YY.UTF-8", false},
  };
  for (const UserLocale& c : cases) {
    // These objects last until the end of the pass, so the settings hold for both UseUserLocale
    // and the check.
    EnvironmentVariable all("LC_ALL", c.lc_all);
    EnvironmentVariable ctype("LC_CTYPE", c.lc_ctype);
    EnvironmentVariable lang("LANG", c.lang);
    EnvironmentVariable time("LC_TIME", c.lc_time);
    UseUserLocale();
    EXPECT_EQ(HostUsesUtf8(), c.utf8) << c.what;
  }
  // The tests' own locale again, with nothing kept from the last case.
  EnvironmentVariable all("LC_ALL", "C");
  // LC_ALL outranks the other variables, so this run settles on an answer without UTF-8; the next
  // line then restores the C library's locale.
  UseUserLocale();
  std::setlocale(LC_ALL, own.c_str());
}

}  // namespace
}  // namespace velmarik
