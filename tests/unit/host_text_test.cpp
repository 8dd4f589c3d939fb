#include "console/host/host_text.hpp"

#include <gtest/gtest.h>

#include <string>

#include "tests/unit/test_support.hpp"

namespace velmarik {
namespace {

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
  for (const auto& c : cases) EXPECT_EQ(ProgramFileName(c.host), c.shown) << c.host;
}

TEST(HostText, OtherLocalesPassBytesUnchanged) {
  LocaleCharacterSet plain("C");
  ASSERT_FALSE(HostUsesUtf8());
  EXPECT_EQ(HostFileName("CAF\x82"), "CAF\x82");
  EXPECT_EQ(ProgramFileName("caf\xC3\xA9"), "caf\xC3\xA9");
}

}  // namespace
}  // namespace velmarik
